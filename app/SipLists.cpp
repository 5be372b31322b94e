/*
 * Keeps the device's copies of SIP accounts and dial plans in step with the calling service
 * through text commands and their replies. A command from a menu or editor sends a request, which
 * shows the wait popup and starts one shared timer; the reply, a cancel or the timeout ends the
 * wait. A reply is matched by a word in its text and by which answer is pending. Record i is shown
 * in row i, so a confirmed addition or removal changes both together. The Gizmo Project check runs
 * beside this with a flag of its own, without popup or timer.
 */
#include "app/SipLists.h"

#include "data/Settings.h"
#include "data/SipRecordText.h"
#include "foundation/Base64.h"
#include "foundation/Jid.h"
#include "foundation/StringUtil.h"
#include "gui/Button.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/InfoForm.h"
#include "settings_ui/DialPlanForm.h"
#include "settings_ui/DialPlanListForm.h"
#include "settings_ui/SipAccountForm.h"
#include "settings_ui/SipProviderListForm.h"

namespace {

constexpr int WaitNoticeText = 294;
constexpr int WaitMessageText = 190;
constexpr int NewText = 170;
constexpr int EditText = 356;
constexpr int RemoveText = 149;
constexpr int NoServiceAnswerText = 598;
constexpr int AnswerWaitTimer = 114;

const char* const GizmoAccountType = "Gizmo Project";

// The selected row of form when it names one of count records; else -1.
int SelectedRecord(RecordListForm* form, size_t count) {
    int i = form != nullptr ? form->selectedRow() : -1;
    return i >= 0 && static_cast<size_t>(i) < count ? i : -1;
}

// The service confirmed a change of record: a known id keeps its entry (the
// request already put the edit there) and its row takes the new texts; a
// new record takes the id the service gave it and gets a row.
template <class Record, class ListForm>
void ConfirmChange(std::vector<Record>& records, ListForm* form, Record record,
                   const String& reply) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].id == record.id) {
            if (form != nullptr) {
                form->setRowTexts(static_cast<int>(i), ListForm::RowTexts(record));
            }
            return;
        }
    }
    // record is this function's own copy, so the id given here does not reach the caller's sent
    // record.
    record.id = NewRecordId(reply);
    records.push_back(record);
    // The record went to the end of records and its row is added here, which keeps row and record
    // numbers equal for later edits and removals.
    if (form != nullptr) {
        form->addRow(ListForm::RowTexts(record));
    }
}

// The service confirmed the removal of the record with id, which stood at
// row when the request went: that row when it still holds the id, else the
// first record with the id. The selection may have moved since.
template <class Record>
void ConfirmRemoval(std::vector<Record>& records, RecordListForm* form, int32_t id, int row) {
    int i = -1;
    // With ids 7, 9, 12 and a removal of 9 sent from row 1, row 1 goes if it still holds 9. If a
    // newer list has put 9 in row 0, the search finds it there.
    if (row >= 0 && static_cast<size_t>(row) < records.size() && records[row].id == id) {
        i = row;
    } else {
        for (size_t k = 0; k < records.size() && i < 0; ++k) {
            i = records[k].id == id ? static_cast<int>(k) : -1;
        }
    }
    // No record has the id any more, for instance after a newer list came without it: records and
    // rows both stay as they are.
    if (i < 0) {
        return;
    }
    records.erase(records.begin() + i);
    if (form != nullptr) {
        form->removeRow(i);
    }
}

// The record an editor opens with: a new one, or a copy of the selected
// one; false when editing finds no selected record.
template <class Record>
bool RecordToEdit(RecordListForm* form, const std::vector<Record>& records, bool edit,
                  Record& record) {
    if (!edit) {
        return true;
    }
    int i = SelectedRecord(form, records.size());
    if (i >= 0) {
        // A copy, so what the user changes in the editor reaches the list only through a save.
        record = records[i];
    }
    return i >= 0;
}

// Every record with the edited record's id becomes the edited record.
template <class Record>
void ReplaceById(std::vector<Record>& records, const Record& edited) {
    for (Record& record : records) {
        if (record.id == edited.id) {
            record = edited;
        }
    }
}

// The menu of a record list: a new record always; editing and removing
// with a row selected.
void OpenRecordMenu(RecordListForm* form, int newCommand, int editCommand, int removeCommand) {
    if (form == nullptr) {
        return;
    }
    MenuPanel* menu = form->getMenu();
    // The form's menu is filled anew at each opening, because the entries depend on whether a row
    // is selected now.
    menu->clear();
    AddButtonByIdKey(menu, newCommand, NewText, '1');
    if (form->selectedRow() >= 0) {
        AddButtonByIdKey(menu, editCommand, EditText, '2');
        AddButtonByIdKey(menu, removeCommand, RemoveText, '3');
    }
    form->showMenu(true, 0, 0);
}

// A null screen is allowed: a reply can come after closeForms deleted the form it would return to,
// and then no change of screen is asked for.
void MakeCurrent(FormManager* formManager, Screen* screen) {
    if (screen != nullptr) {
        formManager->setNext(screen);
    }
}

}  // namespace

SipLists::SipLists(FormManager* formManager, Screen* home, SendToService send)
    : formManager_(formManager), home_(home), send_(std::move(send)) {}

// Defined here, where the form types are complete; the header only declares them, and unique_ptr
// needs the full type to delete a form.
SipLists::~SipLists() {
    closeForms();
}

// The tests cover 51058 to 51059, 51114 to 51129, 51159 and 51160. A command numbered outside
// these needs a test of its own, since noAnswer also uses this to tell whether the wait popup is
// one of ours.
bool SipLists::Handles(int id) {
    return (id >= ListSipAccounts && id <= ListDialPlans) ||
           (id >= CancelSipList && id <= CancelProviderNames) || id == SaveSipAccount ||
           id == SaveDialPlan;
}

void SipLists::onCommand(int id) {
    switch (id) {
        case ListSipAccounts:
            requestSipAccounts();
            break;
        case CancelSipList:
            cancel(sipListAnswer_, home_);
            break;
        case SipMenu:
            openSipMenu();
            break;
        case NewSipAccount:
        case EditSipAccount:
            openSipAccount(id == EditSipAccount);
            break;
        case RemoveSipAccount:
            removeSipAccount();
            break;
        case SaveSipAccount:
            saveSipAccount();
            break;
        case CancelSipChange:
            // Saving does not delete the editor, so a cancelled save can go back to it; a
            // cancelled removal goes back to the list instead.
            cancel(sipChangeAnswer_, sipAccountForm_.get());
            break;
        case CancelSipRemove:
            cancel(sipRemoveAnswer_, sipListForm_.get());
            break;
        case ListDialPlans:
            requestDialPlans();
            break;
        case CancelDialPlanList:
            cancel(dialPlanListAnswer_, home_);
            break;
        case DialPlanMenu:
            openDialPlanMenu();
            break;
        case NewDialPlan:
        case EditDialPlan:
            openDialPlan(id == EditDialPlan);
            break;
        case RemoveDialPlan:
            removeDialPlan();
            break;
        case SaveDialPlan:
            saveDialPlan();
            break;
        case CancelDialPlanChange:
            cancel(dialPlanChangeAnswer_, dialPlanForm_.get());
            break;
        case CancelDialPlanRemove:
            cancel(dialPlanRemoveAnswer_, dialPlanListForm_.get());
            break;
        case ListProviderNames:
            requestProviderNames();
            break;
        case CancelProviderNames:
            cancel(providerNamesAnswer_, dialPlanForm_.get());
            break;
        default:
            break;
    }
}

// The pending test comes first in each branch, so a reply that nobody waits for, such as one after
// a cancel, yields false and is left to the caller. At most one branch takes a reply.
bool SipLists::onReply(const String& reply) {
    if (sipListAnswer_.pending() && ContainsText(reply, "get_sip_providers_processed")) {
        sipAccountList(reply);
    } else if (sipChangeAnswer_.pending() && ContainsText(reply, "set_sip_provider_processed")) {
        sipAccountChanged(reply);
    } else if (sipRemoveAnswer_.pending() && ContainsText(reply, "remove_sip_provider_processed")) {
        sipAccountRemoved();
    } else if (dialPlanListAnswer_.pending() && ContainsText(reply, "getdialplans_processed")) {
        // The reply to "get_dial_plans" is spelled without the inner underscores, so a reply's
        // word cannot be derived from its request.
        dialPlanList(reply);
    } else if (dialPlanChangeAnswer_.pending() && ContainsText(reply, "set_dial_plan_processed")) {
        dialPlanChanged(reply);
    } else if (dialPlanRemoveAnswer_.pending() &&
               ContainsText(reply, "remove_dial_plan_processed")) {
        dialPlanRemoved();
    } else if (providerNamesAnswer_.pending() &&
               ContainsText(reply, "get_voip_providers_processed")) {
        providerNames(reply);
    } else {
        return false;
    }
    return true;
}

// Waits for the same word as the account list request, so only gizmoCheckPending_ sets the two
// apart. When both are pending, whichever handler the caller tries first takes the reply.
bool SipLists::onGizmoReply(const String& reply) {
    if (!gizmoCheckPending_ || !ContainsText(reply, "get_sip_providers_processed")) {
        return false;
    }
    gizmoAccountCheck(reply);
    return true;
}

void SipLists::checkGizmoAccount() {
    if (settings.account == String(GizmoAccountType)) {
        send_("get_sip_providers");
        gizmoCheckPending_ = true;
    }
}

// Only the screens go: records and pending answers stay. A reply that comes afterwards still
// updates the records, which is why the handlers test their forms for null.
void SipLists::closeForms() {
    // Editors first: their back targets are the lists.
    sipAccountForm_.reset();
    dialPlanForm_.reset();
    sipListForm_.reset();
    dialPlanListForm_.reset();
    noAnswerForm_.reset();
}

bool SipLists::anyPending() const {
    return sipListAnswer_.pending() || sipChangeAnswer_.pending() || sipRemoveAnswer_.pending() ||
           gizmoCheckPending_ || dialPlanListAnswer_.pending() || dialPlanChangeAnswer_.pending() ||
           dialPlanRemoveAnswer_.pending() || providerNamesAnswer_.pending();
}

// Every request with a popup goes through here. answer is handed to ShowWaitPopup and started
// nowhere else in this class; cancelCommand comes back through onCommand when the user gives up.
void SipLists::request(const String& text, AwaitedAnswer& answer, int cancelCommand) {
    send_(text);
    ShowWaitPopup(formManager_, this, GetLangString(WaitNoticeText), GetLangString(WaitMessageText),
                  cancelCommand, 0, answer);
    answerTimer_.start(this, AnswerWaitTimer, kAnswerWaitMs, 0);
}

// Each reply handler but the Gizmo Project check calls this first, and so does cancel. A timer
// left running would end in noAnswer, which drops every answer shown waiting, not just this one.
void SipLists::answered(AwaitedAnswer& answer) {
    answerTimer_.stop();
    StopWaitPopup();
    answer.drop();
}

// The arguments are ignored because this object has a single timer.
void SipLists::onTimer(int, std::int64_t) {
    noAnswer();
}

void SipLists::noAnswer() {
    // The Gizmo Project check shows no popup and stays pending: a late
    // list still does its work.
    for (AwaitedAnswer* answer :
         {&sipListAnswer_, &sipChangeAnswer_, &sipRemoveAnswer_, &dialPlanListAnswer_,
          &dialPlanChangeAnswer_, &dialPlanRemoveAnswer_, &providerNamesAnswer_}) {
        answer->drop();
    }
    // The popup may be showing another owner's wait by now: that one goes on.
    WaitPopup* popup = TheWaitPopup();
    if (popup == nullptr || !Handles(popup->getCommand()) || formManager_->current() != popup) {
        return;
    }
    // Taken before StopWaitPopup ends the wait it belongs to; home_ stands in when there is none.
    Screen* back = WaitPopupReturnForm();
    StopWaitPopup();
    // The new screen is shown before the old one goes, which may be current.
    auto screen = std::make_unique<InfoForm>(formManager_, GetLangString(WaitNoticeText),
                                             GetLangString(NoServiceAnswerText));
    screen->show(back != nullptr ? back : home_);
    noAnswerForm_ = std::move(screen);
}

void SipLists::cancel(AwaitedAnswer& answer, Screen* back) {
    answered(answer);
    MakeCurrent(formManager_, back);
}

// --- SIP accounts ---

void SipLists::requestSipAccounts() {
    request("get_sip_providers", sipListAnswer_, CancelSipList);
}

void SipLists::sipAccountList(const String& reply) {
    answered(sipListAnswer_);
    // The service's list replaces the whole copy, so the old forms, whose rows match the old
    // records, must go too.
    sipAccounts_ = SipAccountsFromReply(reply);
    // The editor goes with the list it returns to.
    sipAccountForm_.reset();
    // Reset by hand because the assignment below would build the new form while the old one still
    // exists.
    sipListForm_.reset();
    sipListForm_ = std::make_unique<SipProviderListForm>(formManager_, sipAccounts_, this, SipMenu,
                                                         EditSipAccount);
    sipListForm_->show(home_);
    // With nothing to select, the editor for a new account opens at once. The list must exist by
    // then, as it is the editor's back target.
    if (sipAccounts_.empty()) {
        openSipAccount(false);
    }
}

void SipLists::openSipMenu() {
    OpenRecordMenu(sipListForm_.get(), NewSipAccount, EditSipAccount, RemoveSipAccount);
}

void SipLists::openSipAccount(bool edit) {
    SipAccount account;
    // Tested before the reset below, so an edit command without a selected row leaves an open
    // editor alone.
    if (!RecordToEdit(sipListForm_.get(), sipAccounts_, edit, account)) {
        return;
    }
    sipAccountForm_.reset();
    sipAccountForm_ = std::make_unique<SipAccountForm>(formManager_, account, this, SaveSipAccount);
    sipAccountForm_->show(sipListForm_.get());
}

void SipLists::removeSipAccount() {
    int i = SelectedRecord(sipListForm_.get(), sipAccounts_.size());
    if (i >= 0) {
        // The record stays listed until the service confirms. Id 42 in row 2 is kept as {42, 2},
        // as the selection may differ when the reply comes.
        sipRemoval_ = {sipAccounts_[i].id, i};
        // String() + id makes the number text first; adding an integer straight to the literal
        // would only move its pointer.
        request("remove_sip_provider " + (String() + sipRemoval_.id), sipRemoveAnswer_,
                CancelSipRemove);
    }
}

void SipLists::sipAccountRemoved() {
    answered(sipRemoveAnswer_);
    ConfirmRemoval(sipAccounts_, sipListForm_.get(), sipRemoval_.id, sipRemoval_.row);
    MakeCurrent(formManager_, sipListForm_.get());
}

void SipLists::saveSipAccount() {
    if (sipAccountForm_ == nullptr) {
        return;
    }
    // Kept apart from the editor, because the reply is applied from this copy even if the editor
    // has been closed or reopened since.
    sentSipAccount_ = sipAccountForm_->account();
    // An account already listed takes the edit now, while its row keeps the old texts until the
    // reply. One whose id is not in the list changes nothing here and is added by ConfirmChange.
    ReplaceById(sipAccounts_, sentSipAccount_);
    // The text carries the password: it goes to the service only, never to a log.
    request("set_sip_provider " + Base64EncodeText(SipAccountText(sentSipAccount_)),
            sipChangeAnswer_, CancelSipChange);
}

void SipLists::sipAccountChanged(const String& reply) {
    answered(sipChangeAnswer_);
    ConfirmChange(sipAccounts_, sipListForm_.get(), sentSipAccount_, reply);
    MakeCurrent(formManager_, sipListForm_.get());
}

void SipLists::gizmoAccountCheck(const String& reply) {
    // Cleared before anything else, so one check handles one list reply, whether or not the
    // account is missing.
    gizmoCheckPending_ = false;
    String proxy = Endpoints::Get("GizmoSipProxyHost");
    if (ReplyListsSipServer(reply, proxy)) {
        return;
    }
    SipAccount gizmo;
    gizmo.userName = JidNode(settings.username);
    gizmo.server = proxy;
    gizmo.password = settings.password;
    gizmo.numberText = "+";
    // Sent without request(), so no popup appears and no answer is pending for it; sipAccounts_
    // does not gain the account here.
    send_("set_sip_provider " + Base64EncodeText(SipAccountText(gizmo)));
}

// --- Dial plans ---

void SipLists::requestDialPlans() {
    request("get_dial_plans", dialPlanListAnswer_, CancelDialPlanList);
}

void SipLists::dialPlanList(const String& reply) {
    answered(dialPlanListAnswer_);
    // Same order as for the accounts: end the wait, replace the records, delete the editor before
    // its list, then build the new list.
    dialPlans_ = DialPlansFromReply(reply);
    dialPlanForm_.reset();
    dialPlanListForm_.reset();
    dialPlanListForm_ = std::make_unique<DialPlanListForm>(formManager_, dialPlans_, this,
                                                           DialPlanMenu, EditDialPlan);
    dialPlanListForm_->show(home_);
    if (dialPlans_.empty()) {
        openDialPlan(false);
    }
}

void SipLists::openDialPlanMenu() {
    OpenRecordMenu(dialPlanListForm_.get(), NewDialPlan, EditDialPlan, RemoveDialPlan);
}

void SipLists::openDialPlan(bool edit) {
    DialPlan plan;
    // When editing, plan becomes a copy of the selected record; for a new plan it keeps its
    // default values.
    if (!RecordToEdit(dialPlanListForm_.get(), dialPlans_, edit, plan)) {
        return;
    }
    dialPlanForm_.reset();
    // Besides the save command, this editor gets ListProviderNames, with which it asks for the
    // providers that fit its pattern.
    dialPlanForm_ =
        std::make_unique<DialPlanForm>(formManager_, plan, this, SaveDialPlan, ListProviderNames);
    dialPlanForm_->show(dialPlanListForm_.get());
}

void SipLists::removeDialPlan() {
    int i = SelectedRecord(dialPlanListForm_.get(), dialPlans_.size());
    if (i >= 0) {
        // Separate from sipRemoval_, so a removal of a plan never overwrites the id and row of an
        // account's removal.
        planRemoval_ = {dialPlans_[i].id, i};
        request("remove_dial_plan " + (String() + planRemoval_.id), dialPlanRemoveAnswer_,
                CancelDialPlanRemove);
    }
}

void SipLists::dialPlanRemoved() {
    answered(dialPlanRemoveAnswer_);
    // The reply's text is not needed: the id and row kept when the request went say which plan to
    // drop.
    ConfirmRemoval(dialPlans_, dialPlanListForm_.get(), planRemoval_.id, planRemoval_.row);
    MakeCurrent(formManager_, dialPlanListForm_.get());
}

void SipLists::saveDialPlan() {
    if (dialPlanForm_ == nullptr) {
        return;
    }
    sentDialPlan_ = dialPlanForm_->plan();
    // As with accounts, the record changes now and its row only when the reply comes.
    ReplaceById(dialPlans_, sentDialPlan_);
    request("set_dial_plan " + Base64EncodeText(DialPlanText(sentDialPlan_)), dialPlanChangeAnswer_,
            CancelDialPlanChange);
}

void SipLists::dialPlanChanged(const String& reply) {
    answered(dialPlanChangeAnswer_);
    // Works from the sent copy; the reply is read only for the id of a plan not yet in the list.
    ConfirmChange(dialPlans_, dialPlanListForm_.get(), sentDialPlan_, reply);
    MakeCurrent(formManager_, dialPlanListForm_.get());
}

void SipLists::requestProviderNames() {
    if (dialPlanForm_ == nullptr) {
        return;
    }
    // The pattern goes as plain text, unlike the Base64 of a saved plan: pattern "49" sends
    // "get_voip_providers 49".
    request("get_voip_providers " + dialPlanForm_->patternText(), providerNamesAnswer_,
            CancelProviderNames);
}

void SipLists::providerNames(const String& reply) {
    answered(providerNamesAnswer_);
    // The wait is over in either case, but without an editor there is nowhere to show the names
    // and they are dropped.
    if (dialPlanForm_ != nullptr) {
        dialPlanForm_->showProviderList(ProviderNamesFromReply(reply));
    }
}
