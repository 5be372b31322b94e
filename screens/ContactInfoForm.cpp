#include "screens/ContactInfoForm.h"

#include "data/AvatarStore.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Folders.h"
#include "foundation/Jid.h"
#include "gui/FormManager.h"
#include "gui/GuiSettings.h"
#include "gui/Image.h"
#include "gui/LangTable.h"
#include "screens/ContactPresentation.h"
#include "xmpp/XmppSession.h"
#include "xmpp/XmppVocabulary.h"

namespace {

constexpr int MenuText = 43;
constexpr int BackText = 1;

// Ends a section: a line break and a blank leave a nearly empty line.
const String SectionEnd("\n ");

// "\n" before every section but the first, the label and ":" (every label
// alike), "\n" and the value.
void AddSection(String& text, int label, const String& value) {
    if (!text.isEmpty()) {
        text += "\n";
    }
    text += GetLangString(label);
    text += ":\n";
    text += value;
}

String ShowWithStatus(const RosterItemInfo& contact) {
    const String removed = RemovedLine(contact);
    if (!removed.isEmpty()) {
        return removed;
    }
    String value = ShowLabel(contact.show);
    if (!contact.status.isEmpty()) {
        value += "\n";
        value += contact.status;
    }
    return value;
}

String Resources(const RosterItemInfo& contact) {
    if (contact.resources != nullptr && contact.resources->size() > 1) {
        String lines;
        for (const ContactResource& resource : ResourcesToVector(contact.resources->byJid())) {
            if (!lines.isEmpty()) {
                lines += "\n";
            }
            lines += JidResource(resource.jid);
        }
        return lines;
    }
    return JidResource(contact.activeJid);
}

// A stored avatar's name: 40 lower-case hexadecimal digits. The hash comes
// from a peer's presence, so nothing else may become part of a path.
bool IsAvatarHash(const String& hash) {
    if (hash.length() != 40) {
        return false;
    }
    for (int i = 0; i < hash.length(); ++i) {
        auto unit = hash.charAt(i);
        if (!((unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<ContactResource> ResourcesToVector(const std::map<String, ContactResource>& resources) {
    std::vector<ContactResource> values;
    values.reserve(resources.size());
    for (const auto& [jid, resource] : resources) {
        values.push_back(resource);
    }
    return values;
}

String ContactInfoForm::buildText(const RosterItemInfo& contact) {
    String bare = NormalizeJid(contact.jid);
    String text;
    if (settings.bookmarkedRooms.count(bare) == 0) {
        AddSection(text, 504, contact.name + SectionEnd);
        AddSection(text, 106, contact.jid + SectionEnd);
        AddSection(text, 107, Resources(contact) + SectionEnd);
        AddSection(text, 108, ShowWithStatus(contact) + SectionEnd);
        const String removed = RemovedLine(contact);
        AddSection(
            text, 505,
            (removed.isEmpty() ? SubscriptionText(contact.subscription) : removed) + SectionEnd);
        if (!contact.group.isEmpty()) {
            AddSection(text, 249, contact.group);
        }
        return text;
    }
    AddSection(text, 506, contact.name + SectionEnd);
    AddSection(text, 507, bare + SectionEnd);
    if (!contact.realJid.isEmpty()) {
        AddSection(text, 106, contact.realJid + SectionEnd);
    }
    AddSection(text, 108, ShowWithStatus(contact) + SectionEnd);
    AddSection(text, 508, RoleText(contact.role) + SectionEnd);
    AddSection(text, 509, AffiliationText(contact.affiliation));
    return text;
}

ContactInfoForm::ContactInfoForm(FormManager* formManager, const RosterItemInfo* contact,
                                 CommandListener* target, int menuCommand)
    : Form(formManager) {
    setContentPaging(true);
    setCommandListener(target);
    // From the top: a short card in the middle left a blank band above it.
    setContentVAlign(0);
    jid_ = contact != nullptr ? contact->jid : String();
    setTitle(contact != nullptr ? contact->name : String(), ContactIcon(contact, 1));
    info_.initWithHostFont(this, contact != nullptr ? buildText(*contact) : String(), 0, false);
    addContent(&info_);
    if (contact != nullptr && settings.avatarsEnable) {
        String hash = contact->avatarHash;
        if (hash.isEmpty()) {
            hash = AvatarHashForJid(contact->jid);
        }
        if (IsAvatarHash(hash)) {
            avatarImage_ = Image::load(AvatarsFolder() + hash + ".origin");
        }
        if (avatarImage_ != nullptr) {
            picture_.init(this, avatarImage_.get(), false);
            addContent(&picture_);
        }
    }
    setSoftKeyText(menuCommand, MenuText, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Cancel);
    selectContent(0);
}

void ContactInfoForm::update(const RosterItemInfo& contact) {
    const String text = buildText(contact);
    if (text == info_.getText() && contact.name == getTitle()) {
        return;
    }
    setTitle(contact.name, ContactIcon(&contact, 1));
    info_.setText(text);
    RepaintIfCurrent(this);
}

ContactInfoForm::~ContactInfoForm() {
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}
