#include "settings_ui/GatewayAccountsForm.h"

#include "data/GatewayAddresses.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "gui/Button.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"

namespace {

constexpr int Red = 0xFF0000;

constexpr int CancelText = 4;
constexpr int OkText = 6;
constexpr int MenuText = 43;
constexpr int PasswordText = 114;
constexpr int NoUsernameText = 118;
constexpr int NoPasswordText = 122;
constexpr int RemoveText = 136;
constexpr int AccountText = 137;
constexpr int SwitchText = 395;

// The screen's words for one network: its name in the title and the caption
// and input mode of the user-name field.
struct Network {
    const char* kind;
    int nameText;
    int usernameText;
    int usernameMode;
};

constexpr Network Networks[] = {
    {"msn", 441, 128, InputMode::Any},
    {"icq", 446, 138, InputMode::Digits},
    {"yahoo", 442, 128, InputMode::Any},
    {"aim", 440, 128, InputMode::Any},
};

const Network* FindNetwork(const String& kind) {
    for (const Network& network : Networks) {
        if (kind == String(network.kind)) {
            return &network;
        }
    }
    return nullptr;
}

}  // namespace

GatewayAccountsForm::GatewayAccountsForm(FormManager* formManager, CommandListener* listener,
                                         int okCommand, int removeCommand, const String& kind,
                                         const String& notice)
    : Form(formManager),
      listener_(listener),
      okCommand_(okCommand),
      removeCommand_(removeCommand),
      kind_(kind),
      gateway_(FindImGateway(kind)) {
    const Network* network = FindNetwork(kind);
    String username = gateway_ != nullptr ? settings.*gateway_->username : String();
    String password = gateway_ != nullptr ? settings.*gateway_->password : String();
    bool enabled = gateway_ != nullptr && settings.*gateway_->enable;

    String name = network != nullptr ? GetLangString(network->nameText) : String();
    setTitle(name + " " + GetLangString(AccountText), nullptr);
    setSoftKeyText(ToolkitCommand::GoBack, CancelText, SoftKeyKind::Cancel);
    notice_.init(this, notice, getSmallFont(), 0, true);
    if (username.isEmpty()) {
        setSoftKeyText(OkCommand, OkText, SoftKeyKind::Command);
    } else {
        setSoftKeyText(MenuCommand, MenuText, SoftKeyKind::Command);
    }
    username_.init(this, GetLangString(network != nullptr ? network->usernameText : 128), username,
                   network != nullptr ? network->usernameMode : InputMode::Any, 1);
    password_.init(this, GetLangString(PasswordText), password, InputMode::Password, 1);
    switch_.init(this, GetLangString(SwitchText), enabled);
    for (Widget* widget : {static_cast<Widget*>(&notice_), static_cast<Widget*>(&username_),
                           static_cast<Widget*>(&password_), static_cast<Widget*>(&switch_)}) {
        addContent(widget);
    }
    notice_.setColor(Red);
    selectContent(0);
}

GatewayAccountsForm::~GatewayAccountsForm() {
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}

int GatewayAccountsForm::onCommand(int id) {
    switch (id) {
        case OkCommand:
            confirm();
            return 0;
        case RemoveCommand:
            remove();
            return 0;
        case MenuCommand:
            openMenu();
            return 0;
        default:
            return Form::onCommand(id);
    }
}

void GatewayAccountsForm::confirm() {
    if (refuseIfEmpty(username_, NoUsernameText) || refuseIfEmpty(password_, NoPasswordText)) {
        return;
    }
    store();
    if (listener_ != nullptr) {
        listener_->onCommand(okCommand_);
    }
}

void GatewayAccountsForm::remove() {
    username_.setText(String());
    password_.setText(String());
    switch_.setChecked(true);
    store();
    if (listener_ != nullptr) {
        listener_->onCommand(removeCommand_);
    }
}

void GatewayAccountsForm::openMenu() {
    MenuPanel* menu = getMenu();
    menu->clear();
    AddButtonById(menu, OkCommand, OkText);
    AddButtonById(menu, RemoveCommand, RemoveText);
    showMenu(true, 0, 0);
}

void GatewayAccountsForm::store() {
    if (gateway_ != nullptr) {
        settings.*gateway_->username = username_.getText();
        settings.*gateway_->password = password_.getText();
        settings.*gateway_->enable = switch_.isChecked();
    }
    SaveSettings();
}
