#pragma once

#include <array>
#include <memory>

#include "foundation/String.h"
#include "gui/CommandListener.h"
#include "gui/SelectForm.h"

class AccountPageHost;
class SettingsOwner;

// What a settings page is made with: the menu's form manager, the
// application's side (may be null) and the arguments some pages take.
struct SettingsPageArgs {
    FormManager* formManager = nullptr;
    SettingsOwner* owner = nullptr;
    // The connection page: the account type that decides its rows.
    String accountType;
};

// Makes the page of one menu key; null while that page does not exist.
using SettingsPageMaker = std::unique_ptr<Form> (*)(const SettingsPageArgs& args);

// The maker of a page made from the form manager and the owner alone.
template <class Page>
std::unique_ptr<Form> MakeSettingsPage(const SettingsPageArgs& args) {
    return std::make_unique<Page>(args.formManager, args.owner);
}

// The settings menu: one row per group of settings, each opening its page
// over the menu, so that the page's back returns here. The menu owns the
// page it opened last and deletes it at its next command of any kind, so a
// page is never deleted while it is shown and every page opened anew shows
// the settings as they are now. Opened from the main form it lists the
// account rows; from the account page it does not. GUI thread only.
class SettingsForm : public SelectForm {
  public:
    static constexpr int OpenRowCommand = 255;
    static constexpr int RowImage = 32;
    static constexpr int TitleText = 44;

    // One kind of page: its menu key, the row's label (0: no row) and
    // whether the row is one of the account rows.
    struct PageKind {
        const char* key;
        int labelId;
        bool accountRow;
        SettingsPageMaker make;
    };
    // In the order of the rows, which is also the order the keys are
    // matched in.
    static const std::array<PageKind, 13>& pageKinds();

    SettingsForm(FormManager* formManager, bool showAccountRows, SettingsOwner* owner);
    ~SettingsForm() override;

    int onCommand(int id) override;
    // The rows are measured again in the new font sizes.
    void applyFonts() override;
    // After a language change: soft keys, rows and title in the new texts.
    void refreshTexts();

    // The menu made last, while it lives; null otherwise.
    static SettingsForm* current();
    // The page open for key; null when none.
    Form* openPage(const String& key) const;
    // A new page for key made with args; null when the key has no page.
    static std::unique_ptr<Form> makePage(const String& key, const SettingsPageArgs& args);

  private:
    class RowListener : public CommandListener {
      public:
        explicit RowListener(SettingsForm& form) : form_(form) {}
        void onCommand(int id) override { form_.onCommand(id); }

      private:
        SettingsForm& form_;
    };

    void buildRows();
    void closePages();
    void openSelected();

    bool showAccountRows_;
    SettingsOwner* owner_;
    RowListener rowListener_{*this};
    // By the index of pageKinds().
    std::array<std::unique_ptr<Form>, 13> pages_;
};
