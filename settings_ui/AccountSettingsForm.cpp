/*
 * Builds and runs the page on which the account is typed in. Values travel in a circle: the
 * constructor loads working copies from the settings, rebuild fills the rows from them, and
 * readFields takes the rows back before typeChanged clears and refills the content. Keys, menu
 * entries and changed fields all arrive in onCommand, and both storing commands meet in
 * checkAndStore, where the host checks the fields before it stores them. The controls are members
 * that the content list only points to, so they have to leave it before they are destroyed.
 */
#include "settings_ui/AccountSettingsForm.h"

#include "data/DestPrefixes.h"
#include "data/Settings.h"
#include "foundation/Device.h"
#include "foundation/StringUtil.h"
#include "gui/Button.h"
#include "gui/FormManager.h"
#include "gui/GuiSettings.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "settings_ui/SettingsForm.h"
#include "settings_ui/SettingsOwner.h"

namespace {

constexpr int TitleText = 112;
constexpr int TypeText = 113;
constexpr int PasswordText = 114;
constexpr int ConfirmationText = 115;
constexpr int PhoneText = 116;
constexpr int DestinationText = 27;
constexpr int UnknownPrefixText = 126;
constexpr int OkText = 6;
constexpr int CancelText = 4;
constexpr int MenuText = 43;
constexpr int ConnectText = 109;
constexpr int ConnectionText = 110;
constexpr int SettingsText = 375;
constexpr int AboutText = 9;
constexpr int ExitText = 45;
constexpr int TypeImage = 32;
constexpr int Black = 0x000000;

// Label and value at once: registering() compares the chosen type with this text and checkAndStore
// hands it to the host as the account type, so a new wording changes more than the display.
const char* const RegisterOwn = "Register new Zelvorant account";

// The account types in the order of the type list, each with the caption of
// its user-name field.
struct AccountType {
    const char* name;
    int userNameCaption;
};
// The first entry is also the fallback of UserNameCaption, so the order matters beyond the list on
// screen.
const AccountType Types[] = {
    {"Gizmo Project", 39}, {"Google Talk", 127}, {"Jabber", 106},
    {"Zelvorant", 128},    {RegisterOwn, 128},
};

// Matches the whole name: "Jabber" gives 106, while a type that is not in the table gets the first
// entry's 39.
int UserNameCaption(const String& type) {
    for (const AccountType& t : Types) {
        if (type == String(t.name)) {
            return t.userNameCaption;
        }
    }
    return Types[0].userNameCaption;
}

}  // namespace

AccountSettingsForm::AccountSettingsForm(FormManager* formManager, AccountPageHost* host,
                                         const String& message, bool fromSettingsMenu)
    : Form(formManager), host_(host), fromSettingsMenu_(fromSettingsMenu) {
    setTitle(GetLangString(TitleText), nullptr);
    // With no user name stored yet, even a page opened from the settings menu gets the menu and
    // connect keys, so Back is not offered then.
    if (fromSettingsMenu && !settings.username.isEmpty()) {
        setSoftKeyText(StoreAndReturn, OkText, SoftKeyKind::Command);
        setSoftKeyText(Back, CancelText, SoftKeyKind::Back);
    } else {
        setSoftKeyText(OpenMenu, MenuText, SoftKeyKind::Command);
        setSoftKeyText(StoreAndConnect, ConnectText, SoftKeyKind::Back);
        MenuPanel* menu = getMenu();
        AddButtonByIdKey(menu, OpenConnection, ConnectionText, '2');
        AddButtonByIdKey(menu, OpenSettings, SettingsText, '3');
        AddButtonByIdKey(menu, OpenAbout, AboutText, '5');
        AddButtonByIdKey(menu, Exit, ExitText, '9');
    }

    messageCopy_ = message;
    userNameCopy_ = settings.username;
    passwordCopy_ = settings.password;
    // Only the stored phone is reduced to digits here; what the user types later goes to the host
    // as it stands.
    phoneCopy_ = DigitsOnly(settings.phone);
    // With no stored account the page starts as a registration, which makes rebuild add the
    // confirmation row.
    typeCopy_ = settings.account.isEmpty() ? String(RegisterOwn) : settings.account;

    message_.init(this, String(), getSmallFont(), 0, true);
    message_.setColor(MessageColor);
    types_.init(this, GetLangString(TypeText));
    for (const AccountType& t : Types) {
        types_.addItem(String(t.name), GetImage(TypeImage));
    }
    types_.setCommand(WidgetEvent::ValueChanged, TypeChanged);
    // This caption is provisional: rebuild replaces it with the one that belongs to the type.
    userName_.init(this, GetLangString(Types[0].userNameCaption), String(), InputMode::Any, 1);
    password_.init(this, GetLangString(PasswordText), String(), InputMode::Password, 1);
    confirmation_.init(this, GetLangString(ConfirmationText), String(), InputMode::Password, 1);
    phone_.init(this, GetLangString(PhoneText), String(), InputMode::Phone, 1);
    phone_.setCommand(WidgetEvent::ValueChanged, PhoneChanged);
    rebuild();
    // Row 0 is the message, so the selection starts on the type list.
    selectContent(1);
}

AccountSettingsForm::~AccountSettingsForm() {
    // The controls are members: out of the content before the panel goes.
    clearContent();
}

// Looks at the working copy, not at the list, so after a change of type the answer is right only
// once readFields has run.
bool AccountSettingsForm::registering() const {
    return typeCopy_ == String(RegisterOwn);
}

// Expects an empty content list, since it only adds rows. The order fixes the row numbers a host's
// note refers to: 0 message, 1 type, 2 user name, 3 password, then 4 confirmation and 5 phone when
// registering, or 4 phone otherwise.
void AccountSettingsForm::rebuild() {
    message_.setText(messageCopy_);
    addContent(&message_);
    types_.select(typeCopy_);
    addContent(&types_);
    userName_.setText(userNameCopy_);
    userName_.setCaption(GetLangString(UserNameCaption(typeCopy_)));
    // A stored password fills the confirmation too.
    password_.setText(passwordCopy_);
    confirmation_.setText(passwordCopy_);
    phone_.setText(phoneCopy_);
    // Comes after setText because showDestination reads the field and not the copy.
    if (!phoneCopy_.isEmpty()) {
        showDestination();
    }
    addContent(&userName_);
    addContent(&password_);
    if (registering()) {
        addContent(&confirmation_);
    }
    addContent(&phone_);
}

void AccountSettingsForm::readFields() {
    messageCopy_ = message_.getText();
    typeCopy_ = types_.text();
    userNameCopy_ = userName_.getText();
    passwordCopy_ = password_.getText();
    confirmationCopy_ = confirmation_.getText();
    phoneCopy_ = phone_.getText();
}

void AccountSettingsForm::typeChanged() {
    // The copies must be fresh before rebuild: it fills the rows from them, and the new type
    // decides whether the confirmation row is added.
    readFields();
    // Taken before clearContent, which empties the list this index belongs to.
    const int selected = selectedIndex();
    clearContent();
    rebuild();
    // Leaving the registration type removes a row: index 5, the phone, does not exist among the
    // five rows that remain, so it is not selected again.
    if (selected >= 0 && selected < contentCount()) {
        selectContent(selected);
    }
    RepaintIfCurrent(this);
}

void AccountSettingsForm::showDestination() {
    const String digits = DigitsOnly(phone_.getText());
    if (phone_.getText().isEmpty()) {
        return;
    }
    // The prefix is looked up in the digits alone, so signs and spaces in the typed number do not
    // matter. Text without a known prefix gets the note in the error colour, and a later match
    // sets the colour back to black.
    const String prefix = LongestDestPrefix(digits);
    if (prefix.isEmpty()) {
        phone_.setNote(GetLangString(UnknownPrefixText));
        phone_.setNoteColor(EditField::NoteErrorColor);
    } else {
        phone_.setNote(GetLangString(DestinationText) + " (" + prefix + ") " +
                       DestPrefixName(prefix));
        phone_.setNoteColor(Black);
    }
    RepaintIfCurrent(this);
}

void AccountSettingsForm::checkAndStore(int command) {
    // The phone field is left out because its note also carries the destination.
    for (EditField* field : {&userName_, &password_, &confirmation_}) {
        field->setNote(String());
    }
    // Read once, so that the host stores exactly the values it has checked.
    const AccountFields fields{types_.text(), userName_.getText(), password_.getText(),
                               confirmation_.getText(), phone_.getText()};
    // Without a host the default note has langId 0 and counts as no problem; the null test further
    // down then ends the method with nothing stored and the page still open.
    const AccountNote note = host_ != nullptr ? host_->check(fields) : AccountNote{};
    if (note.langId != 0) {
        Widget* row = getContent(note.row);
        // The row number comes from the host, so the kind is tested before the cast. A row that is
        // no edit field gets no note and is only selected.
        if (row != nullptr && row->isKindOf(WidgetType::EditField)) {
            refuseField(*static_cast<EditField*>(row), GetLangString(note.langId));
        }
        selectContent(note.row);
        RepaintIfCurrent(this);
        return;
    }
    // Emptied before readFields, so the working copy is empty too and a later rebuild does not
    // bring the old message back.
    message_.setText(String());
    readFields();
    if (host_ == nullptr) {
        return;
    }
    host_->store(fields);
    if (command == StoreAndConnect) {
        // The new main form replaces this page at the next turn of the loop;
        // nothing here runs after the call.
        host_->showMainForm();
        return;
    }
    goBack();
}

int AccountSettingsForm::onCommand(int id) {
    switch (id) {
        case OpenSettings:
            // The old form is destroyed before the new one is built; assignment alone would have
            // both alive for a moment. The other two sub-forms keep the same order.
            settingsMenu_.reset();
            settingsMenu_ = std::make_unique<SettingsForm>(
                getFormManager(), false, host_ != nullptr ? host_->settingsOwner() : nullptr);
            settingsMenu_->show(this);
            return 0;
        case TypeChanged:
            typeChanged();
            return 0;
        case OpenAbout:
            aboutForm_.reset();
            if (host_ != nullptr &&
                (aboutForm_ = host_->makeAboutForm(getFormManager())) != nullptr) {
                aboutForm_->show(this);
            }
            return 0;
        case OpenConnection: {
            connectionPage_.reset();
            SettingsPageArgs args;
            args.formManager = getFormManager();
            args.owner = host_ != nullptr ? host_->settingsOwner() : nullptr;
            // Taken from the list, so the connection page gets the type chosen now, even when it
            // is not stored yet.
            args.accountType = types_.text();
            connectionPage_ = SettingsForm::makePage(String("connection"), args);
            if (connectionPage_ != nullptr) {
                connectionPage_->show(this);
            }
            return 0;
        }
        case Exit:
            CloseMainWindow();
            return 0;
        case PhoneChanged:
            showDestination();
            return 0;
        case StoreAndConnect:
        case StoreAndReturn:
            checkAndStore(id);
            return 0;
        case Back:
            goBack();
            return 0;
        case OpenMenu:
            showMenu(true, 0, 0);
            return 0;
        default:
            return Form::onCommand(id);
    }
}

// Face and style come from the form, the third value from the GUI settings. The message row is not
// in the list; it was given the small font when it was set up.
void AccountSettingsForm::applyFonts() {
    const Font font(getFont().face(), getFont().style(), TheGuiSettings().defaultFont);
    types_.setFont(font);
    for (EditField* field : {&userName_, &password_, &confirmation_, &phone_}) {
        field->setFont(font);
    }
    Form::applyFonts();
}
