// The commands that place, answer, refuse and end calls, switch the
// loudspeaker, and call or chat with a typed phone number.
#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "calls/NotificationSounds.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/StringUtil.h"
#include "gui/InputDialog.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"
#include "net/Endpoints.h"
#include "screens/CallForm.h"
#include "screens/IncomingCallForm.h"
#include "screens/VideoCallForm.h"

namespace {

constexpr int kVoiceCall = 51131;
constexpr int kVideoCall = 51312;
constexpr int kAskNumberToCall = 51188;
constexpr int kCallNumber = 51196;
constexpr int kAskNumberToChat = 51189;
constexpr int kChatNumber = 51201;

constexpr int kNumberTitle = 13;
constexpr int kEnterNumberText = 15;
constexpr int kNumberHintText = 28;
constexpr int kChatText = 2;
constexpr int kCallVolume = 80;

}  // namespace

RosterItemInfo* MainForm::makeTemporaryPhoneContact(const String& text) {
    const String digits = PhoneDigits(text);
    if (digits.isEmpty()) {
        return nullptr;
    }
    auto contact = std::make_unique<RosterItemInfo>();
    contact->jid = digits + "@" + Endpoints::Get("ServiceDomain");
    contact->activeJid = contact->jid;
    contact->name = digits;
    contact->show = 1;
    contact->kind = KindPhone;
    contact->voice = true;
    temporaryContacts_.push_back(contact.get());
    return contact.release();
}

void MainForm::askNumber(int command, int keyText) {
    inputDialog_.reset();
    inputDialog_ = std::make_unique<InputDialog>(
        getFormManager(), &commandSink_, GetLangString(kNumberTitle), String(), InputMode::Phone);
    inputDialog_->setPrompt(GetLangString(kEnterNumberText), GetLangString(kNumberHintText), true);
    inputDialog_->setSoftKeyText(command, keyText, SoftKeyKind::Command);
    inputDialog_->show(this);
}

RosterItemInfo* MainForm::typedNumberContact() {
    if (inputDialog_ == nullptr) {
        return nullptr;
    }
    RosterItemInfo* contact = makeTemporaryPhoneContact(inputDialog_->text());
    if (contact == nullptr) {
        inputDialog_->refuse(GetLangString(kEnterNumberText));
    }
    return contact;
}

// The caller's record is looked up again by JID: it may have gone while
// the alert showed.
void MainForm::acceptCall(IncomingCallForm* alert, bool video) {
    if (alert == nullptr) {
        return;
    }
    const String session = shared_.currentCall();
    const String caller = alert->caller();
    applyCallRules(video ? incomingVideoPeer_ : incomingVoicePeer_, !video);
    if (!video) {
        engine_.GuiAccept(session, settings.codec);
    } else {
        engine_.GuiVAccept(session, "PCMU", "H263");
    }
    RosterItemInfo* contact = findContact(caller);
    if (contact != nullptr && contact->subscriptionRequest) {
        contact->subscriptionRequest = false;
        strangerRequests_.forget(contact->jid);
        refreshContact(contact);
        client_.ApproveAndSubscribe(contact->jid);
    }
    const String title = contact != nullptr ? contact->name : caller;
    if (!video) {
        callForm_.reset();
        if (contact != nullptr) {
            activateTab(String(), contact);
        }
        callForm_ = std::make_unique<CallForm>(getFormManager(), &engine_, title, &commandSink_, 0,
                                               kHangUpVoiceCall, 0, kCallDtmf, kCallLoudspeaker);
        callForm_->show(this);
    } else {
        videoCallForm_.reset();
        videoCallForm_ = std::make_unique<VideoCallForm>(getFormManager(), &engine_, title,
                                                         &commandSink_, 0, kHangUpVideoCall, 0);
        videoCallForm_->setState(CallForm::Accepted);
        videoCallForm_->show(this);
    }
}

// The call screen shows the call again at once, as a new call does; a
// contact left with no resource that takes voice calls is told.
void MainForm::redialVoiceCall() {
    if (callForm_ == nullptr) {
        return;
    }
    if (pickVoiceResource(callContact_).isEmpty()) {
        callForm_->setStatusText(GetLangString(kNoVoiceResourceText));
        return;
    }
    callForm_->setStatusText(String());
    setCallState(CallForm::Calling);
    startVoiceCall();
}

// A call asked for but not yet reported has no id here: the engine drops
// its request (no release follows, so the screen ends it here) or ends the
// call it has just placed from it. A call still waiting for the engine ends
// its wait, and drops the request before that the engine still holds.
void MainForm::endCall() {
    if (callWaitTimer_.isRunning()) {
        endCallWait(0);
    }
    const String session = shared_.currentCall();
    if (!session.isEmpty()) {
        engine_.GuiTerminate(session);
    } else if (engine_.GuiCancelCall() == 1) {
        setCallState(CallForm::Ended);
    }
    StopSound();
}

bool MainForm::handleCallCommand(int id) {
    switch (id) {
        case kVoiceCall:
            if (shared_.currentCall().isEmpty()) {
                placeVoiceCall(selectedContact());
            }
            return true;
        case kVideoCall:
            placeVideoCall(selectedContact());
            return true;
        case kAcceptVoiceCall:
            acceptCall(incomingCallForm_.get(), false);
            return true;
        case kAcceptVideoCall:
            acceptCall(incomingVideoCallForm_.get(), true);
            return true;
        case kRejectVoiceCall:
        case kRejectVideoCall:
            endCall();
            activate();
            return true;
        case kHangUpVoiceCall:
        case kHangUpVideoCall:
            // The screen ends with the key: the engine's release may come
            // later, or not at all for a call it no longer holds.
            endCall();
            setCallState(CallForm::Ended);
            return true;
        case kRedialVoiceCall:
            redialVoiceCall();
            return true;
        case kRedialVideoCall:
            if (videoCallForm_ != nullptr) {
                videoCallForm_->setStatusText(String());
            }
            startVideoCall();
            return true;
        case kLeaveCallScreen:
        case kLeaveCallbackScreen:
            (id == kLeaveCallScreen ? phoneCallPending_ : callbackPending_) = false;
            if (callForm_ != nullptr) {
                callForm_->goBack();
            }
            return true;
        case kCallLoudspeaker:
            VornixManager::SetLoudspeaker(VornixManager::IsLoudspeaker() ? 0 : 1);
            VornixManager::SetVolume(kCallVolume);
            return true;
        case kAskNumberToCall:
            askNumber(kCallNumber, kCallText);
            return true;
        case kAskNumberToChat:
            askNumber(kChatNumber, kChatText);
            return true;
        case kCallNumber:
            // The number is taken: the call screen leads back to the main
            // form, not to the question.
            if (RosterItemInfo* contact = typedNumberContact()) {
                activate();
                placeVoiceCall(contact);
            }
            return true;
        case kChatNumber:
            if (RosterItemInfo* contact = typedNumberContact()) {
                activateTab(String(), contact);
                activate();
            }
            return true;
        default:
            return false;
    }
}
