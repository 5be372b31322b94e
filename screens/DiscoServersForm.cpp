#include "screens/DiscoServersForm.h"

#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "gui/Button.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/InputDialog.h"
#include "gui/LangTable.h"

namespace {

constexpr int TitleText = 296;
constexpr int MenuText = 43;
constexpr int BackText = 1;
constexpr int OpenText = 372;
constexpr int AddText = 298;
constexpr int RemoveText = 149;
constexpr int OkText = 6;
constexpr int CancelText = 4;
constexpr int NoHostText = 671;
constexpr int EntryImage = 32;

}  // namespace

DiscoServersForm::DiscoServersForm(FormManager* formManager, CommandListener* listener,
                                   int chooseCommand, int backCommand)
    : SelectForm(formManager, listener, chooseCommand), chooseCommand_(chooseCommand) {
    setCommandListener(listener);
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(backCommand, BackText, SoftKeyKind::Cancel);
    setSoftKeyText(MenuCommand, MenuText, SoftKeyKind::Command);
    for (const auto& [host, unused] : settings.discoServers) {
        addItem(SelectItem(host, host, static_cast<void*>(GetImage(EntryImage))));
    }
    selectContent(0);
}

DiscoServersForm::~DiscoServersForm() = default;

int DiscoServersForm::onCommand(int id) {
    switch (id) {
        case MenuCommand:
            openMenu();
            return 0;
        case AddCommand:
            openDialog();
            return 0;
        case HostTyped:
            addTypedHost();
            return 0;
        case DialogClosed:
            getFormManager()->setNext(this);
            return 0;
        case RemoveCommand:
            removeSelected();
            return 0;
        default:
            return SelectForm::onCommand(id);
    }
}

void DiscoServersForm::openMenu() {
    MenuPanel* menu = getMenu();
    menu->clear();
    bool chosen = !selectedValue().isEmpty();
    if (chosen) {
        AddButtonByIdKey(menu, chooseCommand_, OpenText, '1');
    }
    AddButtonByIdKey(menu, AddCommand, AddText, '2');
    if (chosen) {
        AddButtonByIdKey(menu, RemoveCommand, RemoveText, '3');
    }
    showMenu(true, 0, 0);
}

void DiscoServersForm::openDialog() {
    dialog_.reset();
    dialog_ = std::make_unique<InputDialog>(getFormManager(), &dialogSink_, GetLangString(AddText),
                                            String(), 0);
    dialog_->setSoftKeyText(HostTyped, OkText, SoftKeyKind::Confirm);
    dialog_->setSoftKeyText(DialogClosed, CancelText, SoftKeyKind::Cancel);
    dialog_->show(this);
}

void DiscoServersForm::addTypedHost() {
    if (dialog_ == nullptr) {
        return;
    }
    String host = dialog_->text();
    if (host.isEmpty()) {
        dialog_->refuse(GetLangString(NoHostText));
        return;
    }
    if (settings.discoServers.count(host) == 0) {
        addItem(SelectItem(host, host, static_cast<void*>(GetImage(EntryImage))));
        settings.discoServers[host] = String();
        SaveSettings();
        selectContent(contentCount() - 1);
    }
    getFormManager()->setNext(this);
}

void DiscoServersForm::removeSelected() {
    String host = selectedValue();
    int row = indexOfValue(host);
    if (host.isEmpty() || settings.discoServers.count(host) == 0 || row < 0) {
        return;
    }
    removeContent(row);
    settings.discoServers.erase(host);
    SaveSettings();
}
