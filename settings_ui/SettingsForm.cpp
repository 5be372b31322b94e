#include "settings_ui/SettingsForm.h"

#include "data/Settings.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "settings_ui/AccountSettingsForm.h"
#include "settings_ui/AvatarsSettingsForm.h"
#include "settings_ui/CallsSettingsForm.h"
#include "settings_ui/ChatSettingsForm.h"
#include "settings_ui/ConnectionSettingsForm.h"
#include "settings_ui/ContactsSettingsForm.h"
#include "settings_ui/FontsSettingsForm.h"
#include "settings_ui/HistorySettingsForm.h"
#include "settings_ui/LanguageSettingsForm.h"
#include "settings_ui/NotifySettingsForm.h"
#include "settings_ui/OtherSettingsForm.h"
#include "settings_ui/SettingsOwner.h"
#include "settings_ui/SoundsSettingsForm.h"
#include "settings_ui/StatusSettingsForm.h"

namespace {

constexpr int ChooseText = 5;
constexpr int BackText = 1;

// Every menu made; the one made last answers current().
SettingsForm* currentMenu = nullptr;  // GUI thread

std::unique_ptr<Form> MakeAccountPage(const SettingsPageArgs& args) {
    AccountPageHost* host = args.owner != nullptr ? args.owner->accountPageHost() : nullptr;
    if (host == nullptr) {
        return nullptr;
    }
    return std::make_unique<AccountSettingsForm>(args.formManager, host, String(), true);
}

}  // namespace

const std::array<SettingsForm::PageKind, 13>& SettingsForm::pageKinds() {
    // The notify page's row, after "status", carries the page's own title.
    static const std::array<PageKind, 13> kinds = {{
        {"account", 344, true, &MakeAccountPage},
        {"connection", 345, true, &ConnectionSettingsForm::make},
        {"fonts", 84, false, &MakeSettingsPage<FontsSettingsForm>},
        {"sounds", 89, false, &MakeSettingsPage<SoundsSettingsForm>},
        {"language", 187, false, &MakeSettingsPage<LanguageSettingsForm>},
        {"contacts", 141, false, &MakeSettingsPage<ContactsSettingsForm>},
        {"chat", 143, false, &MakeSettingsPage<ChatSettingsForm>},
        {"calls", 452, false, &MakeSettingsPage<CallsSettingsForm>},
        {"history", 522, false, &MakeSettingsPage<HistorySettingsForm>},
        {"avatars", 531, false, &AvatarsSettingsForm::make},
        {"status", 542, false, &MakeSettingsPage<StatusSettingsForm>},
        {"notify", 552, false, &MakeSettingsPage<NotifySettingsForm>},
        {"other", 375, false, &MakeSettingsPage<OtherSettingsForm>},
    }};
    return kinds;
}

SettingsForm::SettingsForm(FormManager* formManager, bool showAccountRows, SettingsOwner* owner)
    : SelectForm(formManager), showAccountRows_(showAccountRows), owner_(owner) {
    currentMenu = this;
    setContentWrap(true, true);
    setItemCommand(&rowListener_, OpenRowCommand);
    setTitle(GetLangString(TitleText), nullptr);
    buildRows();
    selectContent(0);
}

SettingsForm::~SettingsForm() {
    closePages();
    if (currentMenu == this) {
        currentMenu = nullptr;
    }
}

SettingsForm* SettingsForm::current() {
    return currentMenu;
}

void SettingsForm::buildRows() {
    for (const PageKind& kind : pageKinds()) {
        if (kind.accountRow && !showAccountRows_) {
            continue;
        }
        addItem(SelectItem(String(kind.key), GetLangString(kind.labelId), GetImage(RowImage)));
    }
}

void SettingsForm::closePages() {
    for (auto& page : pages_) {
        page.reset();
    }
}

int SettingsForm::onCommand(int id) {
    closePages();
    if (id != OpenRowCommand) {
        return SelectForm::onCommand(id);
    }
    openSelected();
    return 0;
}

void SettingsForm::openSelected() {
    const String key = selectedValue();
    const auto& kinds = pageKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (!(key == String(kinds[i].key))) {
            continue;
        }
        SettingsPageArgs args;
        args.formManager = getFormManager();
        args.owner = owner_;
        args.accountType = settings.account;
        pages_[i] = makePage(key, args);
        if (pages_[i] != nullptr) {
            pages_[i]->show(this);
        }
        return;
    }
}

std::unique_ptr<Form> SettingsForm::makePage(const String& key, const SettingsPageArgs& args) {
    for (const PageKind& kind : pageKinds()) {
        if (key == String(kind.key)) {
            return kind.make != nullptr ? kind.make(args) : nullptr;
        }
    }
    return nullptr;
}

Form* SettingsForm::openPage(const String& key) const {
    const auto& kinds = pageKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (key == String(kinds[i].key)) {
            return pages_[i].get();
        }
    }
    return nullptr;
}

void SettingsForm::applyFonts() {
    const int selected = selectedIndex();
    clearContent();
    Form::applyFonts();
    buildRows();
    if (selected >= 0 && selected < contentCount()) {
        selectContent(selected);
    }
}

void SettingsForm::refreshTexts() {
    setSoftKeyText(OpenRowCommand, ChooseText, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);
    applyFonts();
    setTitle(GetLangString(TitleText), nullptr);
}
