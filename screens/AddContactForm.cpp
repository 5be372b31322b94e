/*
 * Runs the form for adding a contact from one table that gives each kind its texts, input mode and
 * check. Choosing a kind relabels the address field, typing a phone number looks up its
 * destination, and OK either puts a red note on the field or sends the result command to the
 * target. The kind's name ties this together: it is the list entry's value and label, and the key
 * by which the table row is found again.
 */
#include "screens/AddContactForm.h"

#include "data/DestPrefixes.h"
#include "data/Settings.h"
#include "foundation/Jid.h"
#include "foundation/StringUtil.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "gui/Widget.h"
#include "net/Endpoints.h"
#include "screens/GroupChoiceForm.h"

namespace {

constexpr int TitleText = 11;
constexpr int KindText = 12;
constexpr int NicknameText = 14;
constexpr int GroupText = 249;
constexpr int DestinationText = 27;
constexpr int UnknownPrefixText = 16;
constexpr int OkText = 6;
constexpr int CancelText = 4;
constexpr int Red = 0xFF0000;

const char* const OwnService = "Zelvorant";
const char* const Jabber = "Jabber";
const char* const Gizmo = "Gizmo Project";
const char* const Google = "Google Talk";
const char* const Phone = "Phone number";
const char* const Sip = "SIP phone";
const char* const Icq = "ICQ";
const char* const Aim = "AOL Instant Messenger";
const char* const Msn = "MSN/Live Messenger";
const char* const Yahoo = "Yahoo! Messenger";

// One kind of contact: how its address is typed and checked.
struct Kind {
    // Must be unique in the table, since FindKind returns the first row with this name.
    const char* name;
    int image;
    int inputMode;
    int caption;
    int hint;
    int emptyText;    // the message for an empty field
    // Nonzero also switches on the IsValidJid check in ok(), except for phone numbers, which are
    // checked by prefix. Their 16 equals UnknownPrefixText, so typing and OK give the same
    // message.
    int invalidText;  // the message for text of the wrong form; 0: any text passes
};

// In the order the kind list offers them.
const Kind Kinds[] = {
    {OwnService, 169, InputMode::Spell, 513, 514, 118, 484},
    {Jabber, 174, InputMode::Spell, 106, 515, 117, 119},
    {Gizmo, 168, InputMode::Spell, 39, 40, 22, 0},
    {Google, 167, InputMode::Spell, 29, 30, 23, 25},
    {Phone, 172, InputMode::Phone, 13, 28, 15, 16},
    {Sip, 173, InputMode::Spell, 41, 42, 24, 26},
    {Icq, 163, InputMode::Digits, 33, 34, 18, 0},
    {Aim, 164, InputMode::Spell, 31, 32, 17, 0},
    {Msn, 166, InputMode::Spell, 35, 36, 20, 19},
    {Yahoo, 165, InputMode::Spell, 37, 38, 21, 0},
};

// Null when no row has the name; callers then leave the field as it is or ignore OK.
const Kind* FindKind(const String& name) {
    for (const Kind& kind : Kinds) {
        if (name == String(kind.name)) {
            return &kind;
        }
    }
    return nullptr;
}

bool Offered(const Kind& kind) {
    // A gateway counts as set up only when it is enabled and has a user name.
    auto gateway = [](bool enabled, const String& user) { return enabled && !user.isEmpty(); };
    String name(kind.name);
    if (name == String(Icq)) {
        return gateway(settings.icqEnable, settings.icqUsername);
    }
    if (name == String(Aim)) {
        return gateway(settings.aimEnable, settings.aimUsername);
    }
    if (name == String(Msn)) {
        return gateway(settings.msnEnable, settings.msnUsername);
    }
    if (name == String(Yahoo)) {
        return gateway(settings.yahooEnable, settings.yahooUsername);
    }
    return true;
}

// The domain a bare user name of the kind is completed with; "" for none.
String CompletionDomain(const String& kind) {
    if (kind == String(Google)) {
        return Endpoints::Get("GoogleMailDomain");
    }
    if (kind == String(OwnService)) {
        return Endpoints::Get("ProductDomain");
    }
    // The other kinds get no completion, so a Jabber or SIP address has to be typed in full.
    return String();
}

}  // namespace

AddContactForm::AddContactForm(FormManager* formManager, CommandListener* target, int command,
                               const std::map<String, int>& groups)
    : Form(formManager), target_(target), command_(command) {
    kinds_.init(this, GetLangString(KindText));
    for (const Kind& kind : Kinds) {
        if (Offered(kind)) {
            kinds_.addItem(String(kind.name), String(kind.name), GetImage(kind.image));
        }
    }
    kinds_.setCommand(WidgetEvent::ValueChanged, KindChanged);
    // Offered never filters this kind out, so the entry is always in the list.
    kinds_.select(String(Jabber));
    addContent(&kinds_);
    address_.init(this, String(), String(), InputMode::Spell, 1);
    address_.setCommand(WidgetEvent::ValueChanged, AddressChanged);
    addContent(&address_);
    nickname_.init(this, GetLangString(NicknameText), String(), InputMode::Any, 1);
    addContent(&nickname_);
    groups_.init(this, GetLangString(GroupText));
    for (const SelectItem& entry : GroupChoiceForm::Entries(groups)) {
        groups_.addItem(entry.value, entry.label, entry.data);
    }
    groups_.select(String());
    addContent(&groups_);
    hint_.init(this, String(), getSmallFont(), 0, true);
    addContent(&hint_);
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(OkKey, OkText, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, CancelText, SoftKeyKind::Back);
    // The address field and hint were created without texts; this fills them in for the selected
    // kind. It also moves the selection to the address field, so selecting the kind list has to
    // come after it.
    kindChanged();
    selectContent(0);
}

AddContactForm::~AddContactForm() {
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}

String AddContactForm::phoneDigits() {
    return PhoneDigits(address_.getText());
}

String AddContactForm::note() const {
    return noteText_;
}

int AddContactForm::noteColor() const {
    return noteColour_;
}

// Leaves the typed text in place for correction. The note stays until the address or the kind
// changes.
void AddContactForm::refuse(int langId) {
    noteText_ = GetLangString(langId);
    noteColour_ = Red;
    address_.setNote(noteText_);
    address_.setNoteColor(Red);
    countMessage();
    RepaintIfCurrent(this);
}

void AddContactForm::kindChanged() {
    // A note about the previous kind's check does not apply to the new one.
    noteText_ = String();
    address_.setNote(noteText_);
    const Kind* kind = FindKind(kindText());
    if (kind != nullptr) {
        address_.setInputMode(kind->inputMode);
        address_.setCaption(GetLangString(kind->caption));
        hint_.setText(GetLangString(kind->hint));
    }
    // The typed text survives a change of kind, so digits entered under another kind get their
    // destination note at once, without waiting for the next key.
    if (kindText() == String(Phone) && !address_.getText().isEmpty()) {
        addressChanged();
    }
    // Index 1 is the address field, by the order of the addContent calls in the constructor.
    selectContent(1);
    RepaintIfCurrent(this);
}

void AddContactForm::addressChanged() {
    // Starting from an empty note means that typing clears an earlier refusal, and that kinds
    // other than phone show nothing here.
    noteText_ = String();
    noteColour_ = 0;
    if (kindText() == String(Phone) && !address_.getText().isEmpty()) {
        String prefix = LongestDestPrefix(phoneDigits());
        if (prefix.isEmpty()) {
            noteText_ = GetLangString(UnknownPrefixText);
            noteColour_ = Red;
        } else {
            // With a longest matching prefix of 44, the note is the destination text, then " (44)
            // ", then the name stored for 44.
            noteText_ =
                GetLangString(DestinationText) + " (" + prefix + ") " + DestPrefixName(prefix);
        }
    }
    address_.setNote(noteText_);
    address_.setNoteColor(noteColour_);
}

void AddContactForm::ok() {
    String kindName = kindText();
    const Kind* kind = FindKind(kindName);
    if (kind == nullptr) {
        return;
    }
    String text = address_.getText();
    // Tested before the kind's own check, because kinds whose invalidText is 0 would otherwise let
    // an empty address through.
    if (text.isEmpty()) {
        refuse(kind->emptyText);
        return;
    }
    bool passes = true;
    if (kindName == String(Phone)) {
        // Uses the same lookup as the note shown while typing: a number passes when some known
        // prefix matches its digits.
        passes = !LongestDestPrefix(PhoneDigits(text)).isEmpty();
    } else if (kind->invalidText != 0) {
        passes = IsValidJid(text);
        String domain = CompletionDomain(kindName);
        if (!passes && !domain.isEmpty() && IsValidJid(text + "@" + domain)) {
            // The completed form goes back into the field because the owner reads the address from
            // there after the command.
            address_.setText(text + "@" + domain);
            passes = true;
        }
    }
    if (!passes) {
        // invalidText cannot be 0 here: only the phone check and the check for nonzero rows can
        // clear passes.
        refuse(kind->invalidText);
        return;
    }
    // Sent last, when the field already holds its final text, so the target may read the getters
    // from inside onCommand. Without a target, a passing check has no further effect.
    if (target_ != nullptr) {
        target_->onCommand(command_);
    }
}

int AddContactForm::onCommand(int id) {
    switch (id) {
        case KindChanged:
            kindChanged();
            return 0;
        case AddressChanged:
            addressChanged();
            return 0;
        case OkKey:
            ok();
            return 0;
        // Commands not handled here, such as the GoBack soft key, are left to the base form.
        default:
            return Form::onCommand(id);
    }
}
