#include "screens/MemberListForm.h"

#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "foundation/GuiThread.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "screens/RosterListPanel.h"
#include "screens/RosterRow.h"

namespace {

constexpr int TitleText = 177;
constexpr int TitleImage = 171;
constexpr int MenuText = 43;
constexpr int BackText = 1;
// The row event the occupant's info is bound to.
constexpr int InfoEvent = 20;

std::unique_ptr<RosterItemInfo> CopyOf(const RosterItemInfo& from) {
    auto to = std::make_unique<RosterItemInfo>();
    to->jid = from.jid;
    to->subscription = from.subscription;
    to->name = from.name;
    to->group = from.group;
    to->kind = from.kind;
    to->activeJid = from.activeJid;
    to->show = from.show;
    to->status = from.status;
    to->voice = from.voice;
    to->video = from.video;
    to->affiliation = from.affiliation;
    to->role = from.role;
    to->realJid = from.realJid;
    to->subscriptionRequest = from.subscriptionRequest;
    if (from.resources != nullptr) {
        to->resources = std::make_unique<ContactResources>(*from.resources);
    }
    to->avatarHash = from.avatarHash;
    to->priority = from.priority;
    to->unreadMessages = from.unreadMessages;
    to->unreadRoomMessages = from.unreadRoomMessages;
    return to;
}

}  // namespace

MemberListForm::MemberListForm(FormManager* formManager, const String& roomJid,
                               const std::map<String, std::unique_ptr<RosterItemInfo>>& occupants,
                               CommandListener* listener, bool avatars, int menuCommand,
                               int rowCommand, int infoCommand)
    : Form(formManager), infoCommand_(infoCommand), roomJid_(roomJid) {
    setCommandListener(listener);
    setTitle(GetLangString(TitleText) + " - " + roomJid, GetImage(TitleImage));
    setSoftKeyText(menuCommand, MenuText, SoftKeyKind::Command);
    setSoftKeyText(BackCommand, BackText, SoftKeyKind::Cancel);
    auto panel = std::make_unique<RosterListPanel>();
    panel->init(this, ScreenWidth(), contentHeight(), rowCommand);
    panel->setShowAvatars(avatars);
    panel_ = panel.get();
    replaceContentPanel(std::move(panel));
    for (const auto& [fullJid, occupant] : occupants) {
        if (occupant == nullptr || occupant->show == ShowOffline) {
            continue;
        }
        members_.push_back(CopyOf(*occupant));
        insertRow(panel_->findInsertPosition(members_.back().get()), members_.back().get());
    }
}

MemberListForm::~MemberListForm() {
    // The rows go before the records they show.
    clearContent();
}

int MemberListForm::onCommand(int id) {
    if (id == BackCommand) {
        goBack();
        return 0;
    }
    return Form::onCommand(id);
}

const RosterItemInfo* MemberListForm::selectedMember() {
    return panel_->selectedContact();
}

void MemberListForm::insertRow(int index, const RosterItemInfo* occupant) {
    AssertGuiThread();
    RosterRow* row = panel_->makeRow(occupant);
    row->setCommand(InfoEvent, infoCommand_);
    insertContent(index, row);
}
