#pragma once

#include <memory>

#include "gui/CommandListener.h"
#include "gui/SelectForm.h"

class InputDialog;

// The servers the user browses with service discovery: the hosts of the
// settings' discovery-server collection. The menu opens the selected host
// (the choose command; the owner reads selectedValue), adds a host typed
// into a dialog or removes the selected one; every change is saved at once.
// Hosts are kept as typed. UI thread only.
class DiscoServersForm : public SelectForm {
  public:
    static constexpr int MenuCommand = 255;
    static constexpr int AddCommand = 254;
    static constexpr int RemoveCommand = 253;
    static constexpr int HostTyped = 252;
    static constexpr int DialogClosed = 251;

    DiscoServersForm(FormManager* formManager, CommandListener* listener, int chooseCommand,
                     int backCommand);
    ~DiscoServersForm() override;

    int onCommand(int id) override;
    InputDialog* getHostDialog() const { return dialog_.get(); }

  private:
    class DialogSink : public CommandListener {
      public:
        explicit DialogSink(DiscoServersForm& form) : form_(form) {}
        void onCommand(int id) override { form_.onCommand(id); }

      private:
        DiscoServersForm& form_;
    };

    void openMenu();
    void openDialog();
    void addTypedHost();
    void removeSelected();

    DialogSink dialogSink_{*this};
    std::unique_ptr<InputDialog> dialog_;
    int32_t chooseCommand_ = 0;
};
