#pragma once

#include <memory>

#include "gui/CommandListener.h"
#include "gui/SelectForm.h"

class SettingsOwner;

// The interface languages of the language list, one row each in the order
// of their codes; choosing a row stores its code, loads its texts at once and
// has the main form and the settings menu redraw theirs. The page keeps the
// texts it was built with until the menu deletes it.
class LanguageSettingsForm : public SelectForm {
  public:
    static constexpr int ChooseCommand = 255;

    LanguageSettingsForm(FormManager* formManager, SettingsOwner* owner);

    int onCommand(int id) override;

  private:
    class RowListener : public CommandListener {
      public:
        explicit RowListener(LanguageSettingsForm& page) : page_(page) {}
        void onCommand(int id) override { page_.onCommand(id); }

      private:
        LanguageSettingsForm& page_;
    };

    void choose();

    SettingsOwner* owner_;
    RowListener rowListener_{*this};
};
