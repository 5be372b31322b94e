#include <algorithm>
#include <utility>

#include "app/MainForm.h"
#include "calls/VornixManager.h"
#include "data/ContactResource.h"
#include "data/ContactValues.h"
#include "data/FileTask.h"
#include "data/GatewayAddresses.h"
#include "data/JoinedRoom.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Device.h"
#include "foundation/Jid.h"
#include "gui/Button.h"
#include "gui/Canvas.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/TabStrip.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/CallVolume.h"
#include "screens/ContactPresentation.h"
#include "screens/FileTaskLabel.h"
#include "screens/FilterBand.h"
#include "screens/RosterListPanel.h"

namespace {

constexpr int kCallEstablishedState = 3;
constexpr int kVolumeText = 479;
constexpr int kFirstRowText = 666;
constexpr std::uint32_t kVolumeColour = 0x026620;
constexpr int kStatusClearMs = 2000;
constexpr int kCheckImage = 36;
constexpr int kOpenChatsShown = 9;

// Every key the form treats as moving about rather than typing; the volume
// keys too outside an established call.
bool IsNavigationKey(int key) {
    return KeyCode::isNavigation(key) || key == GuiKey::VolumeUp || key == GuiKey::VolumeDown;
}

// One menu item: command, language string (or a caption of its own),
// hotkey, and the flags.
struct Item {
    int command;
    int text;
    int hotkey;
    bool arrow = false;
    bool line = false;
};

void AddItem(MenuPanel* menu, const Item& item) {
    AddButtonByIdFull(menu, item.command, item.text, item.arrow, item.hotkey, item.line);
}

}  // namespace

bool MainForm::CanSendFileTo(const RosterItemInfo* contact) {
    if (contact == nullptr) {
        return false;
    }
    switch (contact->kind) {
        case KindMobile:
        case KindGizmo:
        case KindJabber:
            return true;
        case KindGTalk:
            return contact->activeJid.indexOf("/Talk.") < 0 &&
                   contact->activeJid.indexOf("/gmail.") < 0;
        default:
            return false;
    }
}

bool MainForm::inJoinedRooms(const RosterItemInfo* contact) const {
    return contact != nullptr && joinedRooms_.count(BareJid(contact->jid).toLowerCase()) != 0;
}

// --- Input ---

void MainForm::leaveAutoAway() {
    if (duties_.autoAway() && sessionConnected()) {
        duties_.endAutoAway();
        sendPresence(duties_.savedShow(), duties_.savedStatusText(), duties_.savedPriority());
    }
    duties_.noteActivity();
}

void MainForm::penDown(int x, int y) {
    leaveAutoAway();
    Form::penDown(x, y);
}

bool MainForm::backPressed() {
    if (!isMenuOpen() && currentChatContact_ != nullptr) {
        activateTab(currentGroup_, nullptr);
        RepaintIfCurrent(this);
        return true;
    }
    return Form::backPressed();
}

void MainForm::keyPressed(int key) {
    leaveAutoAway();
    if (key == KeyCode::End) {
        onCommand(51284);
        RepaintIfCurrent(this);
        return;
    }
    if (key == KeyCode::Talk) {
        talkKey();
        RepaintIfCurrent(this);
        return;
    }
    if ((key == GuiKey::VolumeUp || key == GuiKey::VolumeDown) &&
        callState_ == kCallEstablishedState) {
        StepCallVolume(key);
        showColouredStatus(
            GetLangString(kVolumeText) + ": " + String(std::to_string(callVolume).c_str()),
            kVolumeColour);
        statusClearTimer_.start(this, kStatusClearTimer, kStatusClearMs, 0);
        RepaintIfCurrent(this);
        return;
    }
    const bool typing = !IsNavigationKey(key);
    if (!isMenuOpen() && currentChatView_ != nullptr && currentChatContact_ != nullptr) {
        ChatPanel* view = currentChatView_;
        if (typing && !view->isInputShown()) {
            view->showInput(true);
        }
        if (key == KeyCode::Up && view->isInputFocused()) {
            EditField* input = view->input();
            if (input->lines() <= 1 || input->getText().indexOf("\n") < 0) {
                view->setInputFocused(false);
                input->activate(false);
                RepaintIfCurrent(this);
                return;
            }
        } else if (key == KeyCode::Down && !view->isInputFocused() && view->isAtEnd()) {
            view->setInputFocused(true);
        } else if (typing && !view->isInputFocused()) {
            view->setInputFocused(true);
        }
    } else if (!isMenuOpen() && currentChatContact_ == nullptr) {
        if (typing && settings.hideSearchBoxNew && !filterMode_) {
            setFilterMode(true);
        }
        if (filterMode_) {
            if ((key == KeyCode::Up || key == KeyCode::Down) && filterInputActive_) {
                setFilterInputActive(false);
            } else if (typing && !filterInputActive_) {
                setFilterInputActive(true);
            }
        }
    }
    Form::keyPressed(key);
}

void MainForm::talkKey() {
    RosterItemInfo* contact = selectedContact();
    if (contact == nullptr) {
        return;
    }
    // A contact that takes no call is told in its chat, as the menu's call
    // command tells it.
    if (!contact->voice) {
        onCommand(51131);
        return;
    }
    if (contact->video && IsVideoSupported()) {
        MenuPanel* menu = getMenu();
        menu->clear();
        AddButtonByIdKey(menu, 51312, 607, '1');
        AddButtonByIdKey(menu, 51131, 610, '2');
        showMenu(true, 0, 0);
        return;
    }
    onCommand(51131);
}

NativeEdit* MainForm::focusedEdit() {
    if (currentChatView_ != nullptr && currentChatContact_ != nullptr) {
        if (currentChatView_->isInputShown() && currentChatView_->isInputFocused()) {
            return currentChatView_->input();
        }
        return nullptr;
    }
    if (filterMode_ && filterInputActive_) {
        return &filterField_;
    }
    return nullptr;
}

// --- Painting and layout ---

void MainForm::paint(Canvas& canvas) {
    if (isMenuOpen() || isSubmenuOpen()) {
        paintFilterBar(canvas);
        Form::paint(canvas);
        return;
    }
    Form::paint(canvas);
    paintFilterBar(canvas);
}

void MainForm::paintFilterBar(Canvas& canvas) {
    if (!filterMode_) {
        return;
    }
    PaintFilterBand(canvas, filterField_, ScreenHeight() - filterBarHeight_, ScreenWidth(),
                    filterBarHeight_, filterInputActive_);
}

void MainForm::onSizeChanged(int /*width*/, int /*height*/) {
    const int width = ScreenWidth();
    Form::onSizeChanged(width, ScreenHeight());
    for (TabStrip* strip : {groupTabs_, chatTabs_}) {
        if (strip != nullptr) {
            strip->setSize(width, strip->stripHeight());
        }
    }
    if (filterResults_ != nullptr) {
        filterField_.setSize(availableWidth(), availableHeight());
        filterBarHeight_ = filterField_.getHeight() + 1;
        filterResults_->layout(width, clientHeight() - filterBarHeight_);
    }
    for (RosterListPanel* view : MapValues(groupViews_)) {
        view->layout(width, contentHeight());
    }
    for (const auto& entry : chatViews_) {
        entry.second->setSize(width, contentHeight());
    }
    receivedPictureWidth_ = availableWidth() * 8 / 10;
    receivedPictureHeight_ = availableHeight() * 8 / 10;
}

void MainForm::applyFonts() {
    Form::applyFonts();
    // The header strip got its font from the form; the other strip (chat
    // tabs apart from the groups) is measured the same way.
    if (spareTabs_ != nullptr) {
        spareTabs_->setFont(Font(settings.defaultFont));
    }
    const Font menuFont(settings.menuFont);
    getMenu()->setFont(menuFont);
    getSubmenu()->setFont(menuFont);
    const Font rosterFont(settings.rosterFont);
    filterField_.setFont(rosterFont);
    for (RosterListPanel* view : MapValues(groupViews_)) {
        view->setFont(rosterFont);
    }
    if (filterResults_ != nullptr) {
        filterResults_->setFont(rosterFont);
    }
    const Font chatFont(settings.chatFont);
    for (const auto& entry : chatViews_) {
        entry.second->setFont(chatFont);
        entry.second->input()->setFont(chatFont);
    }
    onSizeChanged(ScreenWidth(), ScreenHeight());
}

// --- Menus ---

void MainForm::buildMainMenu() {
    closeSubForms();
    MenuPanel* menu = getMenu();
    menu->clear();
    if (currentChatContact_ != nullptr) {
        AddItem(menu, {51016, 141, '1', false, true});
    }
    AddItem(menu, {51192, 146, '2', true});
    AddItem(menu, {51235, 547, '3', false, true});
    AddItem(menu, {51135, 108, '4'});
    AddItem(menu, {51019, 11, '5'});
    if (strangerRequests_.waiting() > 0) {
        AddItem(menu, {kRequestListCommand, kRequestListText, '*'});
    }
    AddItem(menu, {51029, 174, '6', false, true});
    if (!chatViews_.empty()) {
        AddItem(menu, {51056, 382, '7', true});
    }
    AddItem(menu, {51026, 111, '8', true});
    AddItem(menu, {51161, 447, '9', true});
    AddItem(menu, {51003, 139, '0', true});
    AddItem(menu, {51025, 165, '#', true});
}

void MainForm::buildContextMenu() {
    closeSubForms();
    MenuPanel* menu = getMenu();
    menu->clear();
    if (callState_ != 0) {
        AddItem(menu, {51284, 474, 0});
    }
    if (callState_ == kCallEstablishedState && IsLoudspeakerSupported()) {
        AddItem(menu, {51205, VornixManager::IsLoudspeaker() ? 481 : 480, 0, false, true});
    }
    RosterItemInfo* contact = selectedContact();
    if (contact == nullptr) {
        return;
    }
    const bool room = contact->kind == KindConference;
    if (currentChatContact_ == nullptr) {
        if (!room) {
            AddItem(menu, {51005, 147, '1'});
        }
        if (contact->voice) {
            AddItem(menu, {51131, 146, '2'});
        }
        if (CanSendFileTo(contact)) {
            AddItem(menu, {51106, 309, '3'});
        }
        if (!room && !inJoinedRooms(contact)) {
            AddItem(menu, {51006, 148, '4'});
            AddItem(menu, {51033, 247, '5'});
        }
        if (room) {
            AddItem(menu, {51030, 175, '6'});
        }
        AddItem(menu, {51007, 149, '9'});
        return;
    }
    ChatPanel* view = currentChatView_;
    if (view != nullptr && !view->input()->getText().isEmpty()) {
        AddItem(menu, {51062, 176, '1', false, true});
    }
    if (settings.useSmiles) {
        AddItem(menu, {51057, 259, '2'});
    }
    if (room || inJoinedRooms(contact)) {
        AddItem(menu, {51222, 178, '3', true});
    } else if (contact->resources != nullptr && contact->resources->size() > 1) {
        AddItem(menu, {51230, 538, '3', true});
    }
    AddItem(menu, {51212, 497, '4'});
    AddItem(menu, {51214, 499, '5'});
    if (room) {
        AddItem(menu, {51031, 177, '6'});
    }
    if (view != nullptr && view->count() > 1) {
        AddItem(menu, {kFirstRowCommand, kFirstRowText, '7'});
    }
    const bool lineSelected = view != nullptr && view->get(view->selectedIndex()) != nullptr;
    if (lineSelected) {
        const String bot = Endpoints::Get("MicroblogBotJid").toLowerCase();
        if (!bot.isEmpty() && contact->jid == bot) {
            AddButton(menu, 51275, "Juick", true, '8', false, nullptr);
        } else {
            AddItem(menu, {51086, 180, '8'});
        }
    }
    if (CanSendFileTo(contact)) {
        AddItem(menu, {51106, 309, '9'});
        if (transferSelected()) {
            AddItem(menu, {51110, 342, '0'});
        }
    }
    if (!room) {
        AddItem(menu, {51005, 147, '0'});
    }
    AddItem(menu, {51223, 503, '*', true});
    AddItem(menu, {51008, 150, '#'});
}

void MainForm::buildCallMenu() {
    MenuPanel* menu = getSubmenu();
    menu->clear();
    RosterItemInfo* contact = selectedContact();
    const bool voice = contact != nullptr && contact->voice;
    if (contact != nullptr && contact->video && IsVideoSupported()) {
        AddItem(menu, {51312, 607, '#', false, true});
    }
    if (voice) {
        AddItem(menu, {51131, 436, '1'});
        AddItem(menu, {51187, 163, '3'});
    }
    AddItem(menu, {51188, 437, '4', false, true});
    if (voice) {
        AddItem(menu, {51181, 469, '5'});
        AddItem(menu, {51194, 468, '6'});
        AddItem(menu, {51190, 465, '7'});
    }
    AddItem(menu, {51191, 466, '8', false, true});
    if (contact != nullptr && contact->kind == KindPhone) {
        AddItem(menu, {51018, 467, '9'});
    }
    AddItem(menu, {51189, 464, '0'});
}

void MainForm::buildOpenChatsMenu() {
    MenuPanel* menu = getSubmenu();
    menu->clear();
    quickPicks_.clear();
    for (const auto& entry : chatViews_) {
        if (static_cast<int>(quickPicks_.size()) == kOpenChatsShown) {
            break;
        }
        quickPicks_.push_back(entry.first->jid);
        AddButton(menu, 51165, entry.first->name, false, 0, false, nullptr);
    }
}

void MainForm::buildGatewaysMenu() {
    MenuPanel* menu = getSubmenu();
    menu->clear();
    const struct {
        const char* name;
        int command;
        int text;
        int hotkey;
    } gateways[] = {
        {"aim", 51136, 440, '1'},
        {"icq", 51137, 446, '2'},
        {"msn", 51138, 441, '3'},
        {"yahoo", 51139, 442, '4'},
    };
    for (const auto& gateway : gateways) {
        const ImGateway* known = FindImGateway(gateway.name);
        const RosterItemInfo* record = known != nullptr ? findContact(known->jid()) : nullptr;
        const bool online = record != nullptr && record->show > 0;
        AddButton(menu, gateway.command, GetLangString(gateway.text), false, gateway.hotkey, false,
                  GetImage(online ? 1 : 0));
    }
}

void MainForm::buildChatOptionsMenu() {
    MenuPanel* menu = getSubmenu();
    menu->clear();
    RosterItemInfo* contact = currentChatContact_;
    if (contact != nullptr) {
        const bool room = contact->kind == KindConference;
        if (room) {
            AddItem(menu, {51032, 179, '1'});
            auto joined = joinedRooms_.find(contact->jid);
            if (joined != joinedRooms_.end() &&
                joined->second->ownAffiliation == AffiliationOwner) {
                AddItem(menu, {51053, 295, '2'});
            }
            AddItem(menu, {51203, 476, '3'});
        } else if (!inJoinedRooms(contact)) {
            AddItem(menu, {51006, 148, '4'});
            AddItem(menu, {51033, 247, '5'});
            if (settings.historyEnable) {
                AddItem(menu, {51227, 523, '6'});
            }
        }
    }
    AddItem(menu, {51009, 151, '9'});
}

void MainForm::buildOptionsMenu() {
    MenuPanel* menu = getSubmenu();
    menu->clear();
    AddItem(menu, {51020, 161, '2'});
    AddItem(menu, {51088, 278, '3'});
    AddItem(menu, {51093, 296, '4'});
    AddItem(menu, {51021, 70, '5'});
    AddItem(menu, {51248, settings.enablePopup ? 561 : 562, '6'});
    AddItem(menu, {51236, settings.showPhoneBook ? 555 : 554, '7'});
    AddItem(menu, {51166, settings.show_offline ? 153 : 152, '8'});
    AddItem(menu, {51167, settings.sortStatus ? 155 : 154, '9'});
    AddItem(menu, {51010, 367, '0'});
}

void MainForm::buildSystemMenu() {
    MenuPanel* menu = getSubmenu();
    menu->clear();
    for (const Item& item : {Item{51198, 470, '4'}, Item{51012, 9, '5'}, Item{51011, 44, '6'},
                             Item{51015, 158, '7'}, Item{51013, 157, '8'}, Item{51014, 45, '9'}}) {
        AddItem(menu, item);
    }
}

void MainForm::buildExtrasMenu() {
    MenuPanel* menu = getSubmenu();
    menu->clear();
    AddItem(menu, {51058, 390, '7'});
    AddItem(menu, {51059, 406, '8'});
}

void MainForm::buildResourceMenu() {
    MenuPanel* menu = getSubmenu();
    menu->clear();
    Button* automatic = AddButtonByIdFull(menu, 51231, 496, false, 0, true);
    bool checked = false;
    RosterItemInfo* contact = currentChatContact_;
    if (currentChatView_ != nullptr && contact != nullptr && contact->resources != nullptr) {
        const String chosen = currentChatView_->getChosenResource();
        for (const auto& [fullJid, resource] : *contact->resources) {
            const bool mine = !chosen.isEmpty() && fullJid == chosen;
            checked = checked || mine;
            Button* item = AddButton(menu, 51231, JidResource(fullJid), false, 0, false, nullptr);
            item->setIcons(ShowIcon(resource.show), mine ? GetImage(kCheckImage) : nullptr);
        }
    }
    if (!checked) {
        automatic->setIcons(nullptr, GetImage(kCheckImage));
    }
}

void MainForm::buildNickMenu() {
    MenuPanel* menu = getSubmenu();
    menu->clear();
    if (currentChatContact_ == nullptr) {
        return;
    }
    const String roomJid = BareJid(currentChatContact_->jid).toLowerCase();
    auto joined = joinedRooms_.find(roomJid);
    if (joined == joinedRooms_.end()) {
        return;
    }
    std::vector<String> recent;
    std::vector<String> others;
    nickCandidates(*joined->second, roomJid, recent, others);
    for (size_t i = 0; i < recent.size(); ++i) {
        AddButton(menu, 51224, recent[i], false, 0, i + 1 == recent.size(), nullptr);
    }
    AddButton(menu, 51224, "/me", false, 0, !others.empty(), nullptr);
    for (const String& nick : others) {
        AddButton(menu, 51224, nick, false, 0, false, nullptr);
    }
}

// Recent speakers by the time the user last named them, latest first; then
// every other occupant in the room's order. The own nick is never offered.
void MainForm::nickCandidates(const JoinedRoom& room, const String& roomJid,
                              std::vector<String>& recent, std::vector<String>& others) {
    std::vector<String> present;
    for (const auto& entry : room.occupants) {
        const String nick = JidResource(entry.first);
        if (!nick.isEmpty() && nick != room.ownNick) {
            present.push_back(nick);
        }
    }
    std::vector<std::pair<std::int64_t, String>> used;
    auto uses = nickUse_.find(roomJid);
    if (uses != nickUse_.end()) {
        for (const auto& [nick, when] : uses->second) {
            if (std::find(present.begin(), present.end(), nick) != present.end()) {
                used.emplace_back(when, nick);
            }
        }
    }
    std::sort(used.begin(), used.end(),
              [](const auto& a, const auto& b) { return b.first < a.first; });
    for (const auto& entry : used) {
        recent.push_back(entry.second);
    }
    for (const String& nick : present) {
        if (std::find(recent.begin(), recent.end(), nick) == recent.end()) {
            others.push_back(nick);
        }
    }
}

bool MainForm::transferSelected() {
    if (currentChatView_ == nullptr) {
        return false;
    }
    Widget* item = currentChatView_->get(currentChatView_->selectedIndex());
    if (item == nullptr || !item->isKindOf(WidgetType::FileTaskLabel)) {
        return false;
    }
    FileTask* task = static_cast<FileTaskLabel*>(item)->task();
    return task != nullptr &&
           (task->State() == FileTask::StateOffered || task->State() == FileTask::StateRunning);
}
