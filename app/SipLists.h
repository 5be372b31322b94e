#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "data/DialPlan.h"
#include "data/SipAccount.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "gui/AwaitedAnswer.h"
#include "gui/CommandListener.h"

class DialPlanForm;
class DialPlanListForm;
class FormManager;
class InfoForm;
class Screen;
class SipAccountForm;
class SipProviderListForm;

// The user's SIP accounts and dial plans as the calling service keeps them:
// the copies the device holds, the requests that fetch, change and remove
// them, the four screens that show and edit them, and the reading of the
// service's replies. Requests carry no id: each sets its pending flag and
// shows the wait popup, whose cancel command clears the flag so a late reply
// is dropped. A request the service leaves unanswered for kAnswerWaitMs ends
// the same way, with a screen saying that the service did not answer. Also
// adds, once after log-in, the SIP account of a Gizmo Project user. The forms
// and the wait popup report their commands here; the main form forwards the
// menu commands that start a request and the service's replies. GUI thread
// only.
//
//   51058 -> "get_sip_providers" -> list reply -> provider list (51115 menu)
//     51116 new / 51117 edit -> account screen -> 51159 "set_sip_provider "
//     51118 -> "remove_sip_provider " + id
//   51059 -> "get_dial_plans" -> list reply -> dial-plan list (51122 menu)
//     51123 new / 51124 edit -> plan editor -> 51160 "set_dial_plan "
//       provider field -> 51128 "get_voip_providers " + pattern -> picker
//     51125 -> "remove_dial_plan " + id
class SipLists : public CommandListener, public TimerTarget {
  public:
    // How long a request shown with the wait popup waits for its reply.
    static constexpr int kAnswerWaitMs = 30000;

    // The commands, numbered as the main form numbers its own.
    static constexpr int ListSipAccounts = 51058;
    static constexpr int ListDialPlans = 51059;
    static constexpr int CancelSipList = 51114;
    static constexpr int SipMenu = 51115;
    static constexpr int NewSipAccount = 51116;
    static constexpr int EditSipAccount = 51117;
    static constexpr int RemoveSipAccount = 51118;
    static constexpr int CancelSipChange = 51119;
    static constexpr int CancelSipRemove = 51120;
    static constexpr int CancelDialPlanList = 51121;
    static constexpr int DialPlanMenu = 51122;
    static constexpr int NewDialPlan = 51123;
    static constexpr int EditDialPlan = 51124;
    static constexpr int RemoveDialPlan = 51125;
    static constexpr int CancelDialPlanChange = 51126;
    static constexpr int CancelDialPlanRemove = 51127;
    static constexpr int ListProviderNames = 51128;
    static constexpr int CancelProviderNames = 51129;
    static constexpr int SaveSipAccount = 51159;
    static constexpr int SaveDialPlan = 51160;

    // Sends one command text to the service account.
    using SendToService = std::function<void(const String& text)>;

    // home: the form the lists are opened from and that a cancelled list
    // request returns to (the main form).
    SipLists(FormManager* formManager, Screen* home, SendToService send);
    ~SipLists() override;
    SipLists(const SipLists&) = delete;
    SipLists& operator=(const SipLists&) = delete;

    // Whether id is one of the commands above.
    static bool Handles(int id);
    // The commands above; any other id does nothing.
    void onCommand(int id) override;
    // The answer wait ran out.
    void onTimer(int baseId, std::int64_t instance) override;

    // A reply of the service, tried against the pending requests in the
    // order of the reply table (the list, change and removal of accounts,
    // then of plans, then the provider names); whether one took it.
    bool onReply(const String& reply);
    // The same for the Gizmo Project account check, tried after the
    // "setmobile_response" test.
    bool onGizmoReply(const String& reply);
    // After "setmobile_response": a Gizmo Project user's account list is
    // asked for, to add the account at the Gizmo SIP proxy when it is
    // missing. Any other account type does nothing.
    void checkGizmoAccount();
    // Deletes the four screens (the main form closing its sub-forms).
    void closeForms();

    const std::vector<SipAccount>& sipAccounts() const { return sipAccounts_; }
    const std::vector<DialPlan>& dialPlans() const { return dialPlans_; }
    SipProviderListForm* sipListForm() const { return sipListForm_.get(); }
    SipAccountForm* sipAccountForm() const { return sipAccountForm_.get(); }
    DialPlanListForm* dialPlanListForm() const { return dialPlanListForm_.get(); }
    DialPlanForm* dialPlanForm() const { return dialPlanForm_.get(); }
    // The screen of a request left unanswered; null before the first.
    InfoForm* noAnswerForm() const { return noAnswerForm_.get(); }
    // Whether any request of the lists awaits its reply.
    bool anyPending() const;

  private:
    // The reply handlers, one per recognised reply.
    void sipAccountList(const String& reply);
    void sipAccountChanged(const String& reply);
    void sipAccountRemoved();
    void dialPlanList(const String& reply);
    void dialPlanChanged(const String& reply);
    void dialPlanRemoved();
    void providerNames(const String& reply);
    void gizmoAccountCheck(const String& reply);

    // The requests.
    void requestSipAccounts();
    void openSipMenu();
    void openSipAccount(bool edit);
    void removeSipAccount();
    void saveSipAccount();
    void requestDialPlans();
    void openDialPlanMenu();
    void openDialPlan(bool edit);
    void removeDialPlan();
    void saveDialPlan();
    void requestProviderNames();

    // The record and row a removal request names.
    struct Removal {
        int32_t id = 0;
        int row = -1;
    };

    // Sends text and shows the wait popup with cancel, for answer.
    void request(const String& text, AwaitedAnswer& answer, int cancel);
    // Stops the wait popup, drops answer and makes back current.
    void cancel(AwaitedAnswer& answer, Screen* back);
    // The reply waited for came: the wait is over.
    void answered(AwaitedAnswer& answer);
    // No reply came in time: every request shown waiting is given up.
    void noAnswer();

    FormManager* formManager_;
    Screen* home_;
    SendToService send_;
    Timer answerTimer_;

    // All GUI thread.
    std::vector<SipAccount> sipAccounts_;
    std::vector<DialPlan> dialPlans_;
    AwaitedAnswer sipListAnswer_;
    AwaitedAnswer sipChangeAnswer_;
    AwaitedAnswer sipRemoveAnswer_;
    bool gizmoCheckPending_ = false;
    AwaitedAnswer dialPlanListAnswer_;
    AwaitedAnswer dialPlanChangeAnswer_;
    AwaitedAnswer dialPlanRemoveAnswer_;
    AwaitedAnswer providerNamesAnswer_;
    // What a change or removal request sent, for its reply: the screens may
    // have moved on by the time it comes.
    SipAccount sentSipAccount_;
    DialPlan sentDialPlan_;
    Removal sipRemoval_;
    Removal planRemoval_;

    std::unique_ptr<SipProviderListForm> sipListForm_;
    std::unique_ptr<SipAccountForm> sipAccountForm_;
    std::unique_ptr<DialPlanListForm> dialPlanListForm_;
    std::unique_ptr<DialPlanForm> dialPlanForm_;
    std::unique_ptr<InfoForm> noAnswerForm_;
};
