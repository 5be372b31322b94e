#include "app/MainForm.h"
#include "data/ChatHistory.h"
#include "data/ContactValues.h"
#include "data/JoinedRoom.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Clock.h"
#include "foundation/Device.h"
#include "foundation/Jid.h"
#include "gui/Button.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "gui/RichLabel.h"
#include "gui/SelectForm.h"
#include "gui/TabStrip.h"
#include "gui/WaitPopup.h"
#include "screens/RosterListPanel.h"
#include "settings_ui/SmileyPickerForm.h"

namespace {

constexpr int kNotSentNoticeText = 196;
constexpr int kNotSentMessageText = 228;
constexpr int kLinksTitleText = 461;
constexpr int kLinkMenuText = 43;
constexpr int kCopyLinkText = 497;
constexpr int kLinkImage = 32;
constexpr int kRefocusDelayMs = 100;
const char* const kRoomScheme = "conference://";

String WithoutRoomScheme(const String& link) {
    return link.startsWith(kRoomScheme) ? link.substring(String(kRoomScheme).length()) : link;
}

// The caption of the chosen row of a menu panel; empty when none.
String ChosenCaption(MenuPanel* menu, int& row) {
    row = menu->selectedIndex();
    Widget* item = menu->get(row);
    if (item == nullptr || !item->isKindOf(WidgetType::Button)) {
        row = -1;
        return String();
    }
    return static_cast<Button*>(item)->getText();
}

}  // namespace

String MainForm::QuoteOfLine(const String& line, bool room) {
    String text = line;
    if (text.startsWith("[")) {
        const int stamp = text.indexOf("] ");
        if (stamp >= 0) {
            text = text.substring(stamp + 2);
        }
    }
    if (!room) {
        const int sender = text.indexOf(": ");
        if (sender >= 0) {
            text = text.substring(sender + 2);
        }
    }
    return "\"" + text.trim() + "\" - ";
}

String MainForm::WithSmiley(const String& text, int pos, const String& code, int& cursor) {
    if (pos < 0 || pos > text.length()) {
        pos = text.length();
    }
    String piece;
    if (pos > 0 && text.charAt(pos - 1) != u' ') {
        piece += " ";
    }
    piece += code;
    if (pos >= text.length() || text.charAt(pos) != u' ') {
        piece += " ";
    }
    cursor = pos + piece.length();
    return text.substring(0, pos) + piece + text.substring(pos);
}

void MainForm::refreshChatInput() {
    if (currentChatView_ == nullptr) {
        return;
    }
    currentChatView_->setInputFocused(false);
    currentChatView_->input()->activate(false);
    commandTimer107_.start(this, kCommandTimer107, kRefocusDelayMs, 0);
}

void MainForm::refocusChatInput() {
    if (currentChatView_ == nullptr) {
        return;
    }
    currentChatView_->showInput(true);
    currentChatView_->setInputFocused(true);
    if (getContentPanel() == currentChatView_) {
        currentChatView_->input()->activate(true);
    }
    RepaintIfCurrent(this);
}

RichLabel* MainForm::selectedRichLabel() {
    if (currentChatView_ == nullptr) {
        return nullptr;
    }
    Widget* item = currentChatView_->get(currentChatView_->selectedIndex());
    if (item == nullptr || !item->isKindOf(WidgetType::RichLabel)) {
        return nullptr;
    }
    return static_cast<RichLabel*>(item);
}

void MainForm::followLink(const String& link) {
    if (link.isEmpty()) {
        return;
    }
    activate();
    if (link.startsWith(kRoomScheme)) {
        openRoomLink(WithoutRoomScheme(link));
        return;
    }
    // Links come from peers: only the web reaches the browser.
    const String lower = link.toLowerCase();
    if (lower.startsWith("http://") || lower.startsWith("https://")) {
        if (openUrl) {
            openUrl(link);
        } else {
            OpenUrl(link);
        }
    }
}

void MainForm::insertIntoInput(const String& text, int pos) {
    if (currentChatView_ == nullptr) {
        return;
    }
    EditField* input = currentChatView_->input();
    input->insertText(text, pos < 0 ? input->caret() : pos);
    refreshChatInput();
}

void MainForm::sendTypedMessage() {
    ChatPanel* view = currentChatView_;
    RosterItemInfo* contact = currentChatContact_;
    if (view != nullptr && contact != nullptr) {
        EditField* input = view->input();
        const String text = input->getText();
        if (!text.isEmpty()) {
            bool sent = false;
            if (contact->kind == KindConference) {
                sent = client_.SendGroupMessage(contact->jid, text) != 0;
            } else {
                sent = client_.SendChatMessage(chatTargetJid(view, contact), text) != 0;
                if (sent) {
                    showOutgoingMessage(contact, text);
                }
            }
            if (sent) {
                input->setText(String());
                view->showInput(!settings.hideEditBox);
                if (composingContact_ == contact) {
                    composingContact_ = nullptr;
                }
            } else {
                ShowWaitPopup(getFormManager(), &commandSink_, GetLangString(kNotSentNoticeText),
                              GetLangString(kNotSentMessageText), ToolkitCommand::GoBack, 0);
                // The text stays to be sent again: once the notice is
                // closed the input has the keys, not the chat's last row.
                return;
            }
        }
    }
    if (view != nullptr && view->isInputFocused()) {
        view->setInputFocused(false);
        view->input()->activate(false);
    }
}

void MainForm::closeChat(RosterItemInfo* contact) {
    if (contact == nullptr) {
        return;
    }
    if (contact->kind == KindConference) {
        auto found = joinedRooms_.find(contact->jid);
        if (found != joinedRooms_.end()) {
            JoinedRoom* room = found->second;
            // A room already left (closed before, or removed after closing)
            // has had its unavailable presence: the server gets one.
            if (room->joinTime > 0) {
                client_.LeaveRoom(contact->jid, room->ownNick);
            }
            room->joinTime = 0;
            contact->show = ShowAway;
            addToRoster(contact);
            updateFilteredRow(contact);
            if (contact == currentChatContact_) {
                updateCaption();
            }
            // The occupants' records go, nothing pointing at them, but for
            // a private chat the user has not seen all of.
            for (const String& key : MapKeys(room->occupants)) {
                RosterItemInfo* occupant = room->occupants[key].get();
                if (chatViewOf(occupant) != nullptr && occupant->unreadMessages > 0) {
                    occupant->show = 0;
                    refreshContact(occupant);
                } else {
                    forgetOccupant(*room, key);
                }
            }
        }
    }
    int removed = -1;
    if (chatTabs_ != nullptr) {
        removed = chatTabs_->indexOf(contact->name, contact);
        if (removed >= 0) {
            chatTabs_->remove(removed);
        }
    }
    if (currentChatView_ != nullptr) {
        if (chatTabs_ == nullptr || chatTabs_->count() == 0 || !isHeaderVisible() ||
            contact == currentChatContact_) {
            activateTab(currentGroup_, nullptr);
        } else if (removed >= 0) {
            chatTabs_->select(removed > 0 ? removed - 1 : 0, false);
        }
    }
    if (composingContact_ == contact) {
        composingContact_ = nullptr;
    }
    auto view = chatViews_.find(contact);
    if (view != chatViews_.end()) {
        if (getContentPanel() == view->second.get()) {
            showContent(groupView(currentGroup_));
        }
        chatViews_.erase(view);
    }
    if (contact->unreadMessages != 0 || contact->unreadRoomMessages != 0) {
        contact->unreadMessages = 0;
        contact->unreadRoomMessages = 0;
        addToRoster(contact);
        updateFilteredRow(contact);
        if (contact == currentChatContact_) {
            updateCaption();
        }
    }
    privateChatLet(contact);
}

bool MainForm::handleChatCommand(int id) {
    switch (id) {
        case kFirstRowCommand:
            // The way to the earlier messages, at the top of a long chat.
            if (ChatPanel* view = currentChatView_) {
                view->setInputFocused(false);
                view->select(0, true);
                RepaintIfCurrent(this);
            }
            return true;
        case 51008:
            closeChat(currentChatContact_);
            return true;
        case 51009:
        case 51010:
            for (const auto& [contact, view] : chatViews_) {
                if (id == 51010 || view.get() == currentChatView_) {
                    view->clear();
                    view->layout(view->getWidth(), view->listHeight());
                }
            }
            RepaintIfCurrent(this);
            return true;
        case 51062:
            sendTypedMessage();
            return true;
        case 51086:
            if (RichLabel* line = selectedRichLabel(); line != nullptr && currentChatContact_) {
                if (!line->getText().isEmpty()) {
                    insertIntoInput(
                        QuoteOfLine(line->getText(), currentChatContact_->kind == KindConference),
                        -1);
                }
            }
            return true;
        case 51212:
            if (currentChatView_ != nullptr) {
                EditField* input = currentChatView_->input();
                if (input->selectionLength() < 1) {
                    if (RichLabel* line = selectedRichLabel()) {
                        CopyToClipboard(line->getText());
                    }
                } else {
                    input->copy();
                }
            }
            return true;
        case 51214:
            if (currentChatView_ != nullptr) {
                currentChatView_->input()->paste();
                refreshChatInput();
            }
            return true;
        case 51224: {
            int row = -1;
            const String nick = ChosenCaption(getSubmenu(), row);
            if (currentChatView_ == nullptr || nick.isEmpty()) {
                return true;
            }
            if (nick == "/me") {
                insertIntoInput("/me ", 0);
                return true;
            }
            if (currentChatContact_ != nullptr) {
                nickUse_[BareJid(currentChatContact_->jid)][nick] = nowSeconds();
            }
            const bool empty = currentChatView_->input()->getText().trim().isEmpty();
            insertIntoInput(empty ? nick + ": " : nick, -1);
            return true;
        }
        case 51275:
            snippetsMenu();
            return true;
        case 51276: {
            int row = -1;
            const String snippet = ChosenCaption(getSubmenu(), row);
            if (!snippet.isEmpty()) {
                insertIntoInput(snippet + " ", -1);
            }
            return true;
        }
        case 51227:
            if (currentChatContact_ != nullptr) {
                LoadHistory(currentChatContact_->jid, openChat(currentChatContact_), true);
                RepaintIfCurrent(this);
            }
            return true;
        case 51231: {
            int row = -1;
            const String resource = ChosenCaption(getSubmenu(), row);
            if (currentChatView_ == nullptr || row < 0) {
                return true;
            }
            if (row == 0) {
                currentChatView_->setChosenResource(String());
            } else if (currentChatContact_ != nullptr) {
                currentChatView_->setChosenResource(BareJid(currentChatContact_->jid) + "/" +
                                                    resource);
            }
            return true;
        }
        case 51233:
            if (RichLabel* line = selectedRichLabel()) {
                line->setCollapsed(!line->isCollapsed());
                currentChatView_->layout(currentChatView_->getWidth(),
                                         currentChatView_->listHeight());
                RepaintIfCurrent(this);
            }
            return true;
        case 51184:
            openLinkList();
            return true;
        case 51185:
            if (linkPicker_ != nullptr) {
                followLink(linkPicker_->selectedValue());
            }
            return true;
        case 51278:
            if (RichLabel* line = selectedRichLabel()) {
                const std::vector<String> links = line->getLinks();
                const int index = line->getSelectedLink();
                if (index >= 0 && index < static_cast<int>(links.size())) {
                    followLink(links[static_cast<size_t>(index)]);
                }
            }
            return true;
        case 51318:
            if (linkPicker_ != nullptr && !linkPicker_->selectedValue().isEmpty()) {
                CopyToClipboard(WithoutRoomScheme(linkPicker_->selectedValue()));
            }
            return true;
        case 51319:
            if (linkPicker_ != nullptr) {
                MenuPanel* menu = linkPicker_->getMenu();
                menu->clear();
                AddButtonByIdKey(menu, 51185, kLinksTitleText, '1');
                AddButtonByIdKey(menu, 51318, kCopyLinkText, '2');
                linkPicker_->showMenu(true, 0, 0);
            }
            return true;
        default:
            return false;
    }
}

void MainForm::insertSmiley(const String& code) {
    if (code.isEmpty() || currentChatView_ == nullptr) {
        return;
    }
    EditField* input = currentChatView_->input();
    int cursor = 0;
    const String text = WithSmiley(input->getText(), input->caret(), code, cursor);
    input->setText(text);
    input->setCaret(cursor);
    refreshChatInput();
    activate();
}

void MainForm::snippetsMenu() {
    if (currentChatView_ == nullptr) {
        return;
    }
    std::vector<String> hashes;
    std::vector<String> ats;
    collectLineTags(currentChatView_, hashes, ats);
    if (hashes.empty() && ats.empty()) {
        return;
    }
    MenuPanel* menu = getSubmenu();
    menu->clear();
    for (size_t i = 0; i < hashes.size(); ++i) {
        const bool separator = i + 1 == hashes.size() && !ats.empty();
        AddButton(menu, 51276, hashes[i], false, 0, separator, nullptr);
    }
    for (const String& at : ats) {
        AddButton(menu, 51276, at, false, 0, false, nullptr);
    }
    showSubmenu(true);
}

void MainForm::openLinkList() {
    RichLabel* line = selectedRichLabel();
    if (line == nullptr || !line->hasLinks()) {
        return;
    }
    linkPicker_.reset();
    linkPicker_ = std::make_unique<SelectForm>(getFormManager(), &commandSink_, 51185);
    // Its Menu key's command comes here too, not only the chosen row's.
    linkPicker_->setCommandListener(&commandSink_);
    linkPicker_->setSoftKeyText(51319, kLinkMenuText, SoftKeyKind::Command);
    linkPicker_->setTitle(GetLangString(kLinksTitleText), nullptr);
    for (const String& link : line->getLinks()) {
        linkPicker_->addItem(SelectItem(link, WithoutRoomScheme(link), GetImage(kLinkImage)));
    }
    linkPicker_->selectContent(0);
    linkPicker_->show(this);
}
