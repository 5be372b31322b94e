// The subscription requests of senders not on the roster. Each waits for
// the user's answer, listed newest first in a list the main menu opens, a
// page at a time, where one is found by a part of its address; the newest
// have a row among the contacts as well. Nothing refuses a request for the
// user: one leaves when she answers it, when its sender goes onto the
// roster, or past the bound of those listed, unanswered (the server offers
// it again at the next login).
#include <algorithm>

#include "app/MainForm.h"
#include "data/RosterItemInfo.h"
#include "foundation/Clock.h"
#include "foundation/StringUtil.h"
#include "gui/FormManager.h"
#include "gui/InputDialog.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/SelectForm.h"
#include "gui/SelectItem.h"
#include "xmpp/XmppVocabulary.h"

namespace {

constexpr int kFindText = 751;
constexpr int kFindingText = 752;
constexpr int kListTitleText = 753;
constexpr int kNewerText = 754;
constexpr int kFindPromptText = 755;
constexpr int kGoneRequestText = 757;
constexpr int kMoreText = 657;
constexpr int kOkText = 6;
constexpr int kCancelText = 4;
// An open list takes in what changed at most this often, so that a flood of
// requests does not fill its page again for each one.
constexpr std::int64_t kListRefillMs = 1000;

}  // namespace

void MainForm::rpcOnXmppSubscribe(RpcCall& call) {
    const String requester = call.popString();
    const String key = NormalizeJid(requester);
    if (key.isEmpty()) {
        return;
    }
    RosterItemInfo* contact = contactRecords_.findRecord(key);
    if (contact == nullptr) {
        const StrangerRequests::Admission admission = strangerRequests_.admit(key, clock_.nowMs());
        if (!admission.dropped.isEmpty()) {
            eraseRows({admission.dropped});
            lastDropped_ = admission.dropped;
            noteRefusal(RefusedRequests);
        }
        if (!admission.unrowed.isEmpty()) {
            eraseRows({admission.unrowed});
            noteRefusal(RequestsPastRows);
        }
        // One listed already asks again: it keeps its place.
        if (!admission.row) {
            return;
        }
        contact = &enterNewRecord(key, requester);
        contact->show = 1;
    }
    if (!contact->subscriptionRequest) {
        contact->subscriptionRequest = true;
        onSubscriptionRequest(contact);
    }
}

void MainForm::eraseRows(const std::vector<String>& keys) {
    for (const String& key : keys) {
        const RosterItemInfo* contact = contactRecords_.findRecord(key);
        // A chat with the sender keeps its record, and the record its row.
        if (contact != nullptr && contact->subscriptionRequest && chatViewOf(contact) == nullptr) {
            eraseRecord(key);
        }
    }
}

void MainForm::expireStrangerRequests() {
    eraseRows(strangerRequests_.expireRows(clock_.nowMs()));
    if (requestList_ != nullptr && getFormManager()->current() == requestList_.get() &&
        requestListChanges_ != strangerRequests_.changes() &&
        clock_.nowMs() - requestListFilledMs_ >= kListRefillMs) {
        fillRequestList(false);
    }
}

void MainForm::showRequestList() {
    if (requestList_ == nullptr) {
        requestList_ =
            std::make_unique<SelectForm>(getFormManager(), &commandSink_, kRequestChosenCommand);
        // Up from the find row reaches the next page's row at once.
        requestList_->getContentPanel()->setWrapAround(true);
        requestFilter_ = String();
        requestFirst_ = 0;
        fillRequestList(true);
    } else {
        fillRequestList(false);
    }
    requestList_->show(this);
}

// The rows: the find row, the newer page's row past the first page, the
// page's requests, and the row of the next page while there is one.
void MainForm::fillRequestList(bool toNewest) {
    SelectForm& list = *requestList_;
    const int chosen = list.selectedIndex();
    const String chosenKey = chosen >= 0 && chosen < static_cast<int>(requestRows_.size())
                                 ? requestRows_[static_cast<size_t>(chosen)]
                                 : String();
    int matches = 0;
    std::vector<String> keys =
        strangerRequests_.page(requestFilter_, requestFirst_, kRequestPageRows, matches);
    if (keys.empty() && requestFirst_ > 0) {
        // The page emptied as its requests were answered: the last one left.
        requestFirst_ = std::max(0, (matches - 1) / kRequestPageRows * kRequestPageRows);
        keys = strangerRequests_.page(requestFilter_, requestFirst_, kRequestPageRows, matches);
    }
    list.clearContent();
    requestRows_.clear();
    const auto addRow = [&](const String& label, const String& key) {
        list.addItem(SelectItem(key, label));
        requestRows_.push_back(key);
    };
    list.setTitle(GetLangStringWithCount(kListTitleText, matches), nullptr);
    addRow(requestFilter_.isEmpty()
               ? GetLangString(kFindText)
               : GetLangString(kFindingText) + " " + OutsideText(requestFilter_, kContactNameUnits),
           String());
    if (requestFirst_ > 0) {
        addRow(GetLangString(kNewerText), String());
    }
    const int firstRequestRow = static_cast<int>(requestRows_.size());
    for (const String& key : keys) {
        addRow(OutsideText(DisplayId(key), kContactNameUnits), key);
    }
    const int rest = matches - requestFirst_ - static_cast<int>(keys.size());
    if (rest > 0) {
        addRow(GetLangStringWithCount(kMoreText, rest), String());
    }
    int select = keys.empty() ? 0 : firstRequestRow;
    if (!toNewest) {
        const auto kept = std::find(requestRows_.begin(), requestRows_.end(), chosenKey);
        if (!chosenKey.isEmpty() && kept != requestRows_.end()) {
            select = static_cast<int>(kept - requestRows_.begin());
        } else if (chosen >= 0) {
            select = std::min(chosen, list.contentCount() - 1);
        }
    }
    list.selectContent(select);
    requestListChanges_ = strangerRequests_.changes();
    requestListFilledMs_ = clock_.nowMs();
}

bool MainForm::handleRequestCommand(int id) {
    if (id == kRequestListCommand) {
        requestList_.reset();
        showRequestList();
        return true;
    }
    if (id == kRequestFindCommand) {
        requestFilter_ =
            inputDialog_ != nullptr ? inputDialog_->text().trim().toLowerCase() : String();
        requestFirst_ = 0;
        if (requestList_ != nullptr) {
            fillRequestList(true);
            requestList_->show(this);
        }
        return true;
    }
    if (id != kRequestChosenCommand) {
        return false;
    }
    const int index = requestList_ != nullptr ? requestList_->selectedIndex() : -1;
    if (index < 0 || index >= static_cast<int>(requestRows_.size())) {
        return true;
    }
    const String key = requestRows_[static_cast<size_t>(index)];
    if (!key.isEmpty()) {
        askAboutRequest(key);
    } else if (index == 0) {
        // The row's words, without the dots that say it asks for more.
        String title = GetLangString(kFindText);
        if (title.endsWith("...")) {
            title = title.substring(0, title.length() - 3);
        }
        inputDialog_.reset();
        inputDialog_ = std::make_unique<InputDialog>(getFormManager(), &commandSink_, title,
                                                     requestFilter_, InputMode::Any);
        inputDialog_->setPrompt(GetLangString(kFindPromptText), String(), true);
        inputDialog_->setSoftKeyText(kRequestFindCommand, kOkText, SoftKeyKind::Command);
        inputDialog_->setSoftKeyText(ToolkitCommand::GoBack, kCancelText, SoftKeyKind::Back);
        inputDialog_->show(requestList_.get());
    } else {
        const bool newer = index == 1 && requestFirst_ > 0;
        requestFirst_ = newer ? std::max(0, requestFirst_ - kRequestPageRows)
                              : requestFirst_ + kRequestPageRows;
        fillRequestList(true);
    }
    return true;
}

void MainForm::askAboutRequest(const String& key) {
    if (!strangerRequests_.contains(key)) {
        // Answered, or its sender went onto the roster, since the list was
        // filled.
        fillRequestList(false);
        requestList_->setStatus(GetLangString(kGoneRequestText));
        return;
    }
    if (RosterItemInfo* contact = contactRecords_.findRecord(key)) {
        openSubscriptionQuestion(contact, requestList_.get());
        return;
    }
    // A request without a row is answered by its address: the question only
    // names it.
    RosterItemInfo named;
    named.jid = key;
    named.name = OutsideText(DisplayId(key), kContactNameUnits);
    askSubscription(named, requestList_.get());
}
