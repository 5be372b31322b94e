/*
 * Edits a private copy of one SIP account. The constructor loads the presets and fills the
 * controls from the copy; a choice in the provider list comes back through onCommand as
 * PresetChosen and overwrites several fields. OK leads to confirm, which checks the fields, writes
 * them into the copy and only then tells the listener, so that account() already returns the new
 * values.
 */
#include "settings_ui/SipAccountForm.h"

#include "data/SettingsKeys.h"
#include "data/SipRecordText.h"
#include "foundation/Folders.h"
#include "foundation/Jid.h"
#include "foundation/LineReader.h"
#include "foundation/StringUtil.h"
#include "gui/CommandListener.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"
#include "settings_ui/RecordFieldNote.h"

namespace {

constexpr int CancelText = 4;
constexpr int OkText = 6;
constexpr int StatusText = 108;
constexpr int PasswordText = 114;
constexpr int NoUserNameText = 118;
constexpr int UserNameText = 128;
constexpr int TitleText = 391;
constexpr int ServerText = 392;
constexpr int PortText = 393;
constexpr int NumberText = 394;
constexpr int EnabledText = 395;
constexpr int OptionText = 396;
constexpr int NoServerText = 397;
constexpr int ProviderText = 408;
constexpr int OtherProviderText = 415;
constexpr int BadUserNameText = 484;
constexpr int BadServerText = 485;

// The detail follows in brackets only when there is one, so an account without it shows no empty
// pair.
String StatusLineText(const SipAccount& account) {
    String text = GetLangString(StatusText) + ": " + account.status;
    if (!account.statusDetail.isEmpty()) {
        text += " (" + account.statusDetail + ")";
    }
    return text;
}

}  // namespace

// A file that cannot be opened gives an empty list, not an error, so the form still works with
// manual entry. Pieces after the fourth are ignored.
std::vector<SipProviderEntry> ReadSipPresets(const String& path) {
    std::vector<SipProviderEntry> presets;
    LineReader reader(256);
    if (reader.Open(path) != 0) {
        return presets;
    }
    String line;
    while (reader.ReadLine(line)) {
        std::vector<String> pieces = SplitString(line, ";");
        if (pieces.size() >= 4) {
            presets.push_back({pieces[0], pieces[1], pieces[2], pieces[3]});
        }
    }
    reader.Close();
    return presets;
}

SipAccountForm::SipAccountForm(FormManager* formManager, const SipAccount& account,
                               CommandListener* listener, int okCommand)
    : Form(formManager), listener_(listener), okCommand_(okCommand), account_(account) {
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(OkCommand, OkText, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, CancelText, SoftKeyKind::Cancel);

    presets_ = ReadSipPresets(AssetsFolder() + "sip.txt");
    // This entry has no server, so applyPreset passes over it and choosing it leaves the typed
    // values alone. It must stay last for the match below.
    presets_.push_back({GetLangString(OtherProviderText), String(), String(), String()});

    providers_.init(this, GetLangString(ProviderText));
    // The account stores no provider, so it is found again by its server. The loop runs to the end
    // and the last match wins: an empty server ends on the entry appended above, and an unknown
    // one keeps the initial text. Name and value of each item are the same string, which
    // applyPreset later compares with the list's text.
    String chosen = GetLangString(OtherProviderText);
    for (const SipProviderEntry& preset : presets_) {
        providers_.addItem(preset.name, preset.name, GetImage(PresetImage));
        if (preset.server == account_.server) {
            chosen = preset.name;
        }
    }
    providers_.setText(chosen);
    providers_.setCommand(WidgetEvent::ValueChanged, PresetChosen);
    addContent(&providers_);

    userName_.init(this, GetLangString(UserNameText), account_.userName, InputMode::Any, 1);
    password_.init(this, GetLangString(PasswordText), account_.password, InputMode::Password, 1);
    server_.init(this, GetLangString(ServerText), account_.server, InputMode::Any, 1);
    port_.init(this, GetLangString(PortText), String() + account_.port, InputMode::Digits, 1);
    number_.init(this, GetLangString(NumberText), account_.numberText, InputMode::Any, 1);
    enabled_.init(this, GetLangString(EnabledText), account_.enabled);
    option_.init(this, GetLangString(OptionText), account_.optionFlag);
    status_.init(this, StatusLineText(account_), getSmallFont(), 0, true);
    // The casts give the braced list a single element type. Its order is the order of the rows
    // after the provider list, not that of the members.
    for (Widget* widget : {static_cast<Widget*>(&userName_), static_cast<Widget*>(&password_),
                           static_cast<Widget*>(&server_), static_cast<Widget*>(&port_),
                           static_cast<Widget*>(&number_), static_cast<Widget*>(&enabled_),
                           static_cast<Widget*>(&option_), static_cast<Widget*>(&status_)}) {
        addContent(widget);
    }
    // For a new account whose server matches a preset, this also replaces the port, number and
    // option it came with by the preset's.
    if (account_.userName.isEmpty()) {
        applyPreset();
    }
    selectContent(0);
}

SipAccountForm::~SipAccountForm() {
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}

// The key press comes after Form::show, so the list opens over a form already shown. The test
// reads account_, not the field, so a name counts only once OK has accepted it.
void SipAccountForm::show(Screen* previous) {
    Form::show(previous);
    if (account_.userName.isEmpty()) {
        providers_.keyPressed(KeyCode::Fire);
    }
}

// OK is 254 here, the number SettingsPage uses for cancel, so the two forms' command ids must not
// be mixed.
int SipAccountForm::onCommand(int id) {
    switch (id) {
        case OkCommand:
            confirm();
            return 0;
        case PresetChosen:
            applyPreset();
            RepaintIfCurrent(this);
            return 0;
        default:
            return Form::onCommand(id);
    }
}

// Looks the preset up by its displayed name and takes the first one that has a server. Server,
// port, number and option are overwritten even if the user had typed something; user name and
// password stay. 5060 is the standard SIP port.
void SipAccountForm::applyPreset() {
    String name = providers_.text();
    for (const SipProviderEntry& preset : presets_) {
        if (!preset.server.isEmpty() && preset.name == name) {
            server_.setText(preset.server);
            port_.setText("5060");
            number_.setText(preset.numberText);
            option_.setChecked(true);
            return;
        }
    }
}

void SipAccountForm::confirm() {
    for (EditField* field : {&userName_, &server_, &password_, &number_}) {
        field->setNote(String());
    }
    String userName = userName_.getText();
    String server = server_.getText();
    // The chain stops at the first problem, so one OK marks the user name or the server, not both.
    // Empty fields are tested before malformed ones to give them their own message, and password
    // and number are looked at only once both names pass.
    bool refused = userName.isEmpty()           ? NoteInRed(userName_, NoUserNameText)
                   : server.isEmpty()           ? NoteInRed(server_, NoServerText)
                   : !IsValidUserName(userName) ? NoteInRed(userName_, BadUserNameText)
                   : !IsValidHost(server)       ? NoteInRed(server_, BadServerText)
                                                : RefuseRecordBreak({&password_, &number_});
    // A note already there answers a second OK too.
    if (refused) {
        countMessage();
        return;
    }
    // Nothing is written before all checks have passed, so a refused OK leaves account_ as it was.
    // The status and its detail have no editable control and keep their values.
    account_.userName = userName;
    account_.password = password_.getText();
    account_.server = server;
    account_.port = LeadingInteger(port_.getText());
    account_.numberText = number_.getText();
    account_.enabled = enabled_.isChecked();
    account_.optionFlag = option_.isChecked();
    if (listener_ != nullptr) {
        listener_->onCommand(okCommand_);
    }
}
