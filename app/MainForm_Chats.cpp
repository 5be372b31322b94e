// One-to-one chats of the main form: received and own messages with their
// history, sounds, notices and unread counts; the chat on screen and its
// tabs; typing notices both ways; message errors; and the caption.
#include <algorithm>
#include <set>

#include "app/ChatConstants.h"
#include "app/GatewayAccounts.h"
#include "app/MainForm.h"
#include "calls/NotificationSounds.h"
#include "data/ChatHistory.h"
#include "data/GatewayAddresses.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Clock.h"
#include "foundation/DateTime.h"
#include "foundation/StringUtil.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/GuiSettings.h"
#include "gui/GuiValues.h"
#include "gui/ImageTable.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/TabItem.h"
#include "gui/TabStrip.h"
#include "gui/TextFit.h"
#include "screens/ContactPresentation.h"
#include "screens/ErrorWords.h"
#include "screens/RosterListPanel.h"
#include "xmpp/XmppSession.h"

namespace {

constexpr int kSendCommand = 51062;
constexpr int kLinkCommand = 51278;
constexpr int kLinkListCommand = 51184;
constexpr int kCollapseCommand = 51233;
constexpr int kNoticeSeconds = 15;

constexpr std::uint32_t kSenderColour = 0xFF0C08;
constexpr std::uint32_t kBodyColour = 0x000000;
constexpr std::uint32_t kOwnNameColour = 0x080CFF;
constexpr std::uint32_t kOwnBodyColour = 0x666666;
constexpr std::uint32_t kGreyColour = 0x999999;

constexpr int kOwnNameText = 197;
constexpr int kErrorText = 339;
constexpr int kLostMessageText = 635;
constexpr int kOfflineHintText = 210;
constexpr int kRoomHintText = 208;
constexpr int kChatHintText = 439;
constexpr int kInvisibleText = 416;
constexpr int kConnectingText = 431;
constexpr int kOfflineText = 510;
constexpr int kConnectionReady = 4;
constexpr int kHintImage = 30;
constexpr int kTypingImage = 33;
constexpr int kHistoryTitle = 522;
constexpr int kHistoryFailsText = 639;
constexpr int kHistoryWritesText = 640;

String TimeStamp() {
    return settings.showMessageTime ? "[" + DateTime::Now().FormatShortTime() + "]" : String();
}

// A message sent back: what its condition means, then what came with it.
String ErrorLine(const String& condition, const String& text) {
    String line =
        "[" + GetLangString(kErrorText) + "] " + GetLangString(WordsOfCondition(condition).message);
    const String rest = OutsideText(text, kOutsideWordsUnits).trim();
    return rest.isEmpty() ? line : line + " " + rest;
}

// The index of the last line of ours (name, as showOutgoingMessage writes
// it) that shows body; -1 when there is none.
int LastOwnLine(ChatPanel& view, const String& name, const String& body) {
    const String tail = name + ": " + ChatPanel::ShownBody(body);
    for (int i = view.count() - 1; i >= 0; --i) {
        Widget* line = view.get(i);
        if (!line->isKindOf(WidgetType::Label)) {
            continue;
        }
        const String text = static_cast<Label*>(line)->getText();
        const int at = text.length() - tail.length();
        if (at >= 0 && text.substring(at) == tail && (at == 0 || text.charAt(at - 1) == ' ')) {
            return i;
        }
    }
    return -1;
}

}  // namespace

String MainForm::ShortName(const String& displayName, int screenWidth, const Font& font) {
    String text = displayName;
    int cut = text.indexOf(" ");
    if (cut < 0) {
        cut = text.indexOf("@");
    }
    if (cut >= 0) {
        text = text.substring(0, cut);
    }
    if (text.isEmpty() || TextFits(font, text, screenWidth / 3 - 1)) {
        return text;
    }
    return text.substring(0, 1).toUpperCase() + ".";
}

ChatPanel* MainForm::chatViewOf(const RosterItemInfo* contact) const {
    auto it = chatViews_.find(contact);
    return it == chatViews_.end() ? nullptr : it->second.get();
}

std::int32_t MainForm::clockSeconds() const {
    return static_cast<std::int32_t>(clock_.nowMs() / 1000);
}

// --- Received messages ---

void MainForm::rpcOnXmppMessage(RpcCall& call) {
    const String from = call.popString();
    const String body = call.popString();
    RosterItemInfo* contact = findContact(NativeJid(from));
    // A nick the room never announced has a chat of its own, not the room's.
    if (contact != nullptr && contact->kind == KindConference) {
        if (RosterItemInfo* occupant = unannouncedOccupant(NativeJid(from))) {
            contact = occupant;
        }
    }
    if (contact == nullptr) {
        const String own = NormalizeJid(client_.BareJid());
        const int at = own.indexOf("@");
        const String domain = at < 0 ? String() : own.substring(at + 1);
        // The own server may speak (a message of the day); anyone else
        // unknown is dropped.
        if (domain.isEmpty() || NormalizeJid(from) != domain) {
            return;
        }
        contact = &enterNewRecord(domain, domain);
        contact->name = domain;
        contact->show = 1;
        contact->kind = -1;
    }
    showIncomingMessage(contact, body);
    if (ChatPanel* view = chatViewOf(contact)) {
        view->setLastResource(from);
    }
}

void MainForm::showIncomingMessage(RosterItemInfo* contact, const String& body) {
    if (contact == nullptr) {
        return;
    }
    const String name = ShortName(contact->name, ScreenWidth(), getFont());
    if (ChatPanel* view = openChat(contact)) {
        const bool atEnd = isChatAtEnd(view);
        // Stored first: a view that drops its oldest rows for this one
        // finds it in the history among those it still shows.
        storeInHistory(contact->jid, name, body, false);
        view->addMessage(name, ":", kSenderColour, view->getBoldFont(), TimeStamp(), kGreyColour,
                         view->getFont(), body, kBodyColour, view->getFont(), atEnd, true);
    }
    announceIncoming(contact, body);
}

void MainForm::announceIncoming(RosterItemInfo* contact, const String& notice) {
    if (contact == currentChatContact_) {
        PlayChatMessageSound(contact->kind, CurrentSoundSettings());
    } else if (settings.enablePopup) {
        PlayPopupMessageSound(contact->kind, CurrentSoundSettings());
        NoticeListPanel* onScreen = currentChatView_ != nullptr
                                        ? static_cast<NoticeListPanel*>(currentChatView_)
                                        : groupView(currentGroup_);
        notifyNewMessage(onScreen, notice, kOpenChatCommand, contact);
    }
    if (chatTabs_->indexOf(contact->name, contact) < 0) {
        chatTabs_->addTab(contact->name, nullptr, contact, kChatTabOrder, false);
    }
    if (contact != currentChatContact_) {
        addUnread(contact);
    }
}

void MainForm::showOutgoingMessage(RosterItemInfo* contact, const String& text) {
    ChatPanel* view = openChat(contact);
    if (view == nullptr) {
        return;
    }
    if (JoinedRoom* room = joinedRoom(contact->jid);
        room != nullptr && contact != room->roomItem.get()) {
        room->written.insert(contact->jid);
    }
    const String name = GetLangString(kOwnNameText);
    storeInHistory(contact->jid, name, text, true);
    view->addMessage(name, ":", kOwnNameColour, view->getBoldFont(), TimeStamp(), kGreyColour,
                     view->getFont(), text, kOwnBodyColour, view->getFont(), true, true);
}

void MainForm::storeInHistory(const String& jid, const String& name, const String& text,
                              bool sent) {
    // Told once when lines start to go unstored (a full disk), and once when
    // they are stored again, not at every message in between.
    const bool stored = AppendHistory(jid, name, text, sent);
    if (stored == historyFailing_) {
        historyFailing_ = !stored;
        showNote(GetLangString(kHistoryTitle),
                 GetLangString(stored ? kHistoryWritesText : kHistoryFailsText));
    }
}

ChatPanel* MainForm::openChat(RosterItemInfo* contact) {
    if (contact == nullptr) {
        return nullptr;
    }
    if (contact == currentChatContact_ && currentChatView_ != nullptr) {
        return currentChatView_;
    }
    if (ChatPanel* view = chatViewOf(contact)) {
        return view;
    }
    auto view = std::make_unique<ChatPanel>();
    view->init(this, ScreenWidth(), contentHeight(), settings.chatWordWrap, kLinkCommand,
               kLinkListCommand, kCollapseCommand);
    view->showInput(!settings.hideEditBox);
    EditField* input = view->input();
    if (settings.sendMessageByEnter) {
        input->setCommand(WidgetEvent::AltSelect, kSendCommand);
    }
    if (settings.sendMessageByFire) {
        input->setCommand(WidgetEvent::Fire, kSendCommand);
    }
    view->sendButton().setCommand(WidgetEvent::Click, kSendCommand);
    // Every text change: the first one tells the peer the user is typing.
    input->setCommand(WidgetEvent::ValueChanged, kChatTypingCommand);
    ChatPanel* made = view.get();
    chatViews_[contact] = std::move(view);
    if (contact->kind != kRoomKind) {
        LoadHistory(contact->jid, made, false);
        KeepDroppedRowsReachable(contact->jid, made);
    }
    return made;
}

// --- The chat on screen ---

void MainForm::setActiveChat(RosterItemInfo* contact) {
    RosterItemInfo* left = currentChatContact_;
    if (filteredView_ != nullptr) {
        closeFilter();
    }
    if (contact == nullptr && !settings.hideSearchBoxNew) {
        filterField_.setText(String());
        setFilterMode(true);
    } else {
        setFilterMode(false);
    }
    if (composingContact_ != nullptr && composingContact_ != contact &&
        composingContact_->kind != kRoomKind && settings.sendTypingNotifications &&
        composingContact_->show != 0) {
        client_.SendActive(chatTargetJid(chatViewOf(composingContact_), composingContact_));
    }
    composingContact_ = nullptr;
    currentChatView_ = openChat(contact);
    currentChatContact_ = contact;
    if (contact != nullptr) {
        const bool empty = currentChatView_->count() == 0;
        String hint;
        Image* picture = nullptr;
        if (!empty) {
        } else if (contact->show <= 0) {
            hint = GetLangString(kOfflineHintText);
        } else {
            hint = GetLangString(contact->kind == kRoomKind ? kRoomHintText : kChatHintText);
            picture = GetImage(kHintImage);
        }
        currentChatView_->setHeaderText(hint);
        currentChatView_->setPicture(picture);
        showContent(currentChatView_);
        getTitleBar().setRightIcon(nullptr);
    } else {
        showContent(groupView(currentGroup_));
    }
    updateCaption();
    if (contact != nullptr) {
        for (RosterListPanel* view : MapValues(groupViews_)) {
            view->removeNoticesOf(contact);
        }
        removeChatNoticesOf(contact);
        if (contact->unreadMessages != 0 || contact->unreadRoomMessages != 0) {
            contact->unreadMessages = 0;
            contact->unreadRoomMessages = 0;
            refreshContact(contact);
        }
    }
    // A private chat seen and left takes its place among the chats of those
    // who left, which their bound may close.
    if (left != nullptr && left != contact) {
        privateChatLet(left);
    }
}

void MainForm::activateTab(const String& group, RosterItemInfo* contact) {
    TabStrip* strip = contact != nullptr ? chatTabs_ : groupTabs();
    showTabStrip(strip);
    int tab = -1;
    if (contact != nullptr) {
        tab = strip->indexOf(contact->name, contact);
        if (tab < 0) {
            tab = strip->addTab(contact->name, nullptr, contact, kChatTabOrder, false);
        }
    } else {
        tab = group.isEmpty() ? 0 : strip->indexOf(group, nullptr);
    }
    if (tab >= 0 && tab < strip->count()) {
        strip->select(tab, false);
        if (contact == nullptr) {
            auto* item = static_cast<TabItem*>(strip->get(tab));
            currentGroup_ = item->getOrder() == 0 ? String() : item->getCaption();
        }
    }
    setActiveChat(contact);
}

// --- Typing notices ---

void MainForm::onChatTyping(EditField* field) {
    if (field == nullptr) {
        return;
    }
    for (const auto& [record, view] : chatViews_) {
        if (view->input() != field) {
            continue;
        }
        auto* contact = const_cast<RosterItemInfo*>(record);
        // A cleared field (a line sent) is no typing.
        if (contact == composingContact_ || contact->kind == kRoomKind ||
            !settings.sendTypingNotifications || field->getText().isEmpty()) {
            return;
        }
        if (contact->show != 0) {
            client_.SendComposing(chatTargetJid(view.get(), contact));
        }
        composingContact_ = contact;
        return;
    }
}

void MainForm::rpcOnXmppComposeMessageStart(RpcCall& call) {
    showTyping(call, true);
}

void MainForm::rpcOnXmppComposeMessageStop(RpcCall& call) {
    showTyping(call, false);
}

// The presence in force is kept with the notice: a change of it ends the
// typing icon before any stop notice.
void MainForm::showTyping(RpcCall& call, bool on) {
    RosterItemInfo* contact = findContact(call.popString());
    if (ChatPanel* view = chatViewOf(contact)) {
        view->setComposing(on, contact->show, contact->status);
        if (contact == currentChatContact_) {
            updateCaption();
        }
    }
}

// --- Message errors ---

void MainForm::rpcOnXmppErrorMessage(RpcCall& call) {
    const String from = call.popString();
    const String condition = call.popString();
    const String text = call.popString();
    showErrorLine(from, condition, text);
}

void MainForm::showErrorLine(const String& from, const String& condition, const String& text) {
    if (gatewayScreen().openOnLoginFailure(from, text)) {
        return;
    }
    // Through the call queue like any received line.
    stubs_.onXmppMessage(from, ErrorLine(condition, text));
}

void MainForm::rpcOnXmppPresenceError(RpcCall& call) {
    const String from = call.popString();
    const String condition = call.popString();
    const String text = call.popString();
    roomJoinRefused(from);
    showErrorLine(NormalizeJid(from), condition, text);
}

// A message the connection lost before it went out: our own line of it
// says so. A line no longer in the chat (or one whose text its markup
// changed) comes again, marked, under our name.
void MainForm::rpcOnXmppMessageNotSent(RpcCall& call) {
    const String to = call.popString();
    const String body = call.popString();
    RosterItemInfo* contact = findContact(NativeJid(to));
    ChatPanel* view = openChat(contact);
    if (view == nullptr) {
        return;
    }
    const String name = GetLangString(kOwnNameText);
    const int line = LastOwnLine(*view, name, body);
    String time = TimeStamp();
    int at = view->count();
    if (line >= 0) {
        const String text = static_cast<Label*>(view->get(line))->getText();
        time = text.substring(0, text.indexOf(name + ":")).trim();
        at = line;
        view->remove(line);
    }
    view->insertMessage(at, name, ":", kOwnNameColour, view->getBoldFont(), time, kGreyColour,
                        view->getFont(), "[" + GetLangString(kLostMessageText) + "] " + body,
                        kOwnBodyColour, view->getFont(), true);
}

// --- Caption and small chat operations ---

void MainForm::updateCaption() {
    if (currentChatContact_ != nullptr) {
        RosterItemInfo* contact = currentChatContact_;
        String status = RemovedLine(*contact);
        if (status.isEmpty()) {
            status = contact->status.isEmpty() ? ShowLabel(contact->show) : contact->status;
        }
        Image* icon = ContactIcon(contact, 1);
        if (currentChatView_ != nullptr) {
            bool typing = false;
            int typingShow = 0;
            String typingStatus;
            currentChatView_->getComposing(typing, typingShow, typingStatus);
            Image* typingIcon = GetImage(kTypingImage);
            if (typing && typingShow == contact->show && typingStatus == contact->status &&
                typingIcon != nullptr) {
                icon = typingIcon;
            }
        }
        setTitle(contact->name + " - " + status, icon);
    } else {
        int show = client_.GetShow();
        String text = client_.GetStatusText();
        captionShown_ = captionConnection();
        // Until the session is ready the own presence is not in force: the
        // caption tells the connection instead, as the contacts' rows tell
        // theirs.
        if (captionShown_ != kConnectionReady) {
            text = GetLangString(captionShown_);
            show = ShowOffline;
        } else if (show == 6) {
            text = GetLangString(kInvisibleText);
        } else if (text.isEmpty()) {
            text = ShowLabel(show);
        }
        const String title = isHeaderVisible() || currentGroup_.isEmpty() ? text : currentGroup_;
        setTitle(title, ShowIcon(show));
    }
    if (isNotSmartphone()) {
        const bool searchIcon = currentChatContact_ == nullptr && !filterMode_;
        getTitleBar().setRightIcon(searchIcon ? GetImage(kSearchImage) : nullptr);
    }
}

int MainForm::captionConnection() const {
    const int state = shared_.state;
    if (state == kConnectionReady) {
        return kConnectionReady;
    }
    if (state != 0) {
        return kConnectingText;
    }
    return shared_.reconnectWaitStart != 0 ? kReconnectingText : kOfflineText;
}

// A chat at its end follows the lines that come, but not under a menu: the
// line the menu was opened on stays chosen on screen.
bool MainForm::isChatAtEnd(ChatPanel* view) {
    return view != nullptr && view->selectedIndex() >= view->count() - 1 &&
           !(isMenuOpen() && view == getContentPanel());
}

void MainForm::addInfoLine(ChatPanel* view, const String& text) {
    if (view == nullptr) {
        return;
    }
    view->addMessage(String(), String(), kGreyColour, view->getFont(), String(), kGreyColour,
                     view->getFont(), text, kGreyColour, view->getFont(), isChatAtEnd(view), false);
}

void MainForm::notifyNewMessage(NoticeListPanel* view, const String& text, int command,
                                RosterItemInfo* contact) {
    if (view == nullptr) {
        return;
    }
    ++noticeSerial_;
    // A notice shows the start of a long text, as a chat line does.
    view->addNotice(ChatPanel::ShownBody(text), command, contact, noticeSerial_,
                    view == groupView(currentGroup_));
    if (view == currentChatView_ && currentChatContact_ != nullptr) {
        noticeChats_[noticeSerial_] = currentChatContact_;
        // The view let go of its notices two serials older as this one came:
        // a flood into one chat leaves two entries, not one a message.
        auto older = noticeChats_.find(noticeSerial_ - 2);
        if (older != noticeChats_.end() && older->second == currentChatContact_) {
            noticeChats_.erase(older);
        }
    }
    duties_.addNotice(noticeSerial_, clockSeconds() + kNoticeSeconds);
}

// Notices go up on the chat on screen only, and noticeChats_ names each such
// chat while its notice lasts: the other open chats hold none.
void MainForm::removeChatNoticesOf(const RosterItemInfo* contact) {
    const RosterItemInfo* done = nullptr;
    for (const auto& [serial, chat] : noticeChats_) {
        if (chat != done) {
            if (ChatPanel* view = chatViewOf(chat)) {
                view->removeNoticesOf(contact);
            }
            done = chat;
        }
    }
}

namespace {

// The text of the selected line of a view; empty without one.
String SelectedLineText(ChatPanel* view) {
    if (view == nullptr) {
        return String();
    }
    const int index = view->selectedIndex();
    if (index < 0 || index >= view->count()) {
        return String();
    }
    const auto* line = dynamic_cast<const Label*>(view->get(index));
    return line == nullptr ? String() : line->getText();
}

bool IsWordBreak(char16_t unit) {
    return unit == u'\n' || unit == u' ' || unit == u',' || unit == u':';
}

}  // namespace

String MainForm::selectedLineNick(ChatPanel* view) {
    String text = SelectedLineText(view);
    if (text.startsWith("[")) {
        const int stamp = text.indexOf("] ");
        if (stamp >= 0) {
            text = text.substring(stamp + 2);
        }
    }
    const int close = text.indexOf(">");
    if (text.startsWith("<") && close >= 0) {
        return text.substring(1, close);
    }
    for (int lang : {kJoinedText, kNickChangeText}) {
        const int at = text.indexOf(" " + GetLangString(lang));
        if (at >= 0) {
            return text.substring(0, at);
        }
    }
    return String();
}

void MainForm::collectLineTags(ChatPanel* view, std::vector<String>& hashes,
                               std::vector<String>& ats) {
    hashes.clear();
    ats.clear();
    const String text = SelectedLineText(view);
    std::set<String> hashSet;
    std::set<String> atSet;
    int start = 0;
    // A break that ends the text stays on the last word.
    for (int i = 0; i <= text.length(); ++i) {
        if (i < text.length() - 1 && !IsWordBreak(text.charAt(i))) {
            continue;
        }
        if (i == text.length() - 1) {
            continue;
        }
        const String word = text.substring(start, std::min(i, text.length()));
        start = i + 1;
        if (word.startsWith("#")) {
            hashSet.insert(word);
        } else if (word.startsWith("@")) {
            atSet.insert(word);
        }
    }
    hashes.assign(hashSet.begin(), hashSet.end());
    ats.assign(atSet.begin(), atSet.end());
}
