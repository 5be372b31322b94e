// The main form's side of voice and video calls: placing them, the engine's
// call events, the call screens and alerts, the information lines in the
// peers' chats, and the relay servers after a call that could not start.
#include <algorithm>

#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "app/RelayServers.h"
#include "calls/EndReason.h"
#include "calls/EngineMediaFactory.h"
#include "calls/NotificationSounds.h"
#include "data/ContactValues.h"
#include "data/GatewayAddresses.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Clock.h"
#include "foundation/DateTime.h"
#include "foundation/Device.h"
#include "foundation/Jid.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"
#include "screens/CallForm.h"
#include "screens/IncomingCallForm.h"
#include "screens/VideoCallForm.h"
#include "xmpp/XmppVocabulary.h"

namespace {

constexpr int kNotVoiceCapable = 516;
constexpr int kNoCallingServiceText = 811;
constexpr int kOutgoingCallText = 812;
constexpr int kOutgoingVideoCallText = 813;
constexpr int kIncomingCallText = 814;
constexpr int kIncomingVideoCallText = 815;
constexpr int kCallEndedText = 816;
constexpr int kInterruptedText = 827;
constexpr int kHeaderStandard = 2;
constexpr int kHeaderCompact = 3;
constexpr int kTalkQuality = 4;
constexpr int kEndedByInitFailed = 7;
constexpr int kCallStillBusyText = 672;

// The user's words for why a call ended, by the engine's reason; the video
// reasons share one text, and an unknown reason has its own.
int EndReasonText(int reason) {
    switch (reason) {
        case EndedByLocalUser:
            return 817;
        case EndedByRemoteUser:
            return 818;
        case EndedByRemoteRejected:
            return 819;
        case EndedByTransportFail:
            return 820;
        case EndedByLocalNoAnswer:
            return 821;
        case EndedByRemoteNoAnswer:
            return 822;
        case EndedByCannotStartRTP:
            return 823;
        case EndedByInitFailed:
            return 824;
        case EndedByNoCompatibleVideoCodecs:
        case EndedByNoDecoderAvailable:
        case EndedByCameraReadError:
        case EndedByCameraAccessError:
            return 825;
        default:
            return 826;
    }
}

String Now() {
    return DateTime::Now().FormatTime();
}

// A call only the calling service carries, while none is set up (it has no
// account to talk to): the engine would ring an address nobody answers for
// its whole wait.
bool WithoutItsService(const RosterItemInfo& contact) {
    const String address = contact.activeJid.isEmpty() ? contact.jid : contact.activeJid;
    return Endpoints::Get("ServiceBotJid").isEmpty() &&
           CallGoesThroughService(address, contact.kind);
}

bool UnderDomain(const String& bareJid, const char* endpoint) {
    const String domain = Endpoints::Get(endpoint).toLowerCase();
    return !domain.isEmpty() && bareJid.endsWith(domain);
}

// Google Talk clients and G.711 calls get the quality their peers expect.
int SpeexQualityFor(const String& jid) {
    if (settings.codec == "speex" && jid.indexOf("/Talk.") < 0) {
        return settings.speexMode;
    }
    return kTalkQuality;
}

// The service's own peers and this program's resources read the compact
// header; anyone else needs the standard one.
int HeaderModeFor(const String& jid) {
    const String bare = BareJid(jid).toLowerCase();
    if (UnderDomain(bare, "ServiceDomain") || UnderDomain(bare, "ProductDomain") ||
        jid.indexOf("/zelvorant") >= 0) {
        return kHeaderCompact;
    }
    return kHeaderStandard;
}

String VideoErrorText(int code) {
    switch (code) {
        case 8:
            return "Cannot find compatible video codecs";
        case 9:
            return "The system is not allowing access to required video decoder";
        case 10:
            return "Error ocurred while reading from camera";
        case 11:
            return "The system is not allowing access to the camera";
        default:
            return "Unknown error";
    }
}

// Highest priority last; the walk goes from the best down.
String PickResource(const std::vector<ContactResource>& resources, const RosterItemInfo* contact,
                    bool video) {
    if (resources.empty()) {
        return (video ? contact->video : contact->voice) ? contact->activeJid : String();
    }
    for (auto it = resources.rbegin(); it != resources.rend(); ++it) {
        if (video ? it->video : it->voice) {
            return it->jid;
        }
    }
    return String();
}

}  // namespace

// --- Placing calls ---

// Sessions use the factory until the engine deletes them, as the form's
// members go; one factory for the process outlives them all.
void MainForm::UseEngineMedia() {
    static EngineMediaFactory media;
    if (TheMediaFactory() == nullptr) {
        SetMediaFactory(&media);
    }
}

void MainForm::applyCallRules(const String& jid, bool voice) {
    if (voice) {
        VornixManager::SetSpeexQuality(SpeexQualityFor(jid));
    }
    VornixManager::SetRtpHeaderMode(HeaderModeFor(jid));
}

void MainForm::placeVoiceCall(RosterItemInfo* contact) {
    if (contact == nullptr) {
        return;
    }
    activateTab(String(), contact);
    if (const int why = !contact->voice               ? kNotVoiceCapable
                        : WithoutItsService(*contact) ? kNoCallingServiceText
                                                      : 0) {
        addInfoLine(openChat(contact), GetLangString(why));
        return;
    }
    callForm_.reset();
    callForm_ = std::make_unique<CallForm>(getFormManager(), &engine_, contact->name, &commandSink_,
                                           kLeaveCallScreen, kHangUpVoiceCall, kRedialVoiceCall,
                                           kCallDtmf, kCallLoudspeaker);
    setCallState(1);
    callForm_->show(getFormManager()->current());
    callScreen_.await(getFormManager());
    callContact_ = contact;
    startVoiceCall();
}

void MainForm::placeVideoCall(RosterItemInfo* contact) {
    if (contact == nullptr) {
        return;
    }
    if (WithoutItsService(*contact)) {
        activateTab(String(), contact);
        addInfoLine(openChat(contact), GetLangString(kNoCallingServiceText));
        return;
    }
    videoCallForm_.reset();
    videoCallForm_ =
        std::make_unique<VideoCallForm>(getFormManager(), &engine_, contact->name, &commandSink_, 0,
                                        kHangUpVideoCall, kRedialVideoCall);
    setCallState(1);
    videoCallForm_->show(getFormManager()->current());
    callContact_ = contact;
    startVideoCall();
}

void MainForm::startVoiceCall() {
    startCall(false);
}

void MainForm::startVideoCall() {
    startCall(true);
}

// The engine only queues the call; it reports the call once it placed it.
// While it still places or ends the call before (a redial at once, a call
// right after a hang-up) it refuses: the screen stays "Calling" and the call
// is asked for again until the engine takes it, the wait ends, or the user
// hangs up.
void MainForm::startCall(bool video) {
    callWaitTimer_.stop();
    if (queueCall(video) != 0) {
        return;
    }
    callWaitVideo_ = video;
    callWaitEndMs_ = clock_.nowMs() + kCallWaitMs;
    callWaitTimer_.start(this, kCallWaitTimer, 0, kCallRetryMs);
}

int MainForm::queueCall(bool video) {
    if (callContact_ == nullptr) {
        return -1;
    }
    const String picked = video ? pickVideoResource(callContact_) : pickVoiceResource(callContact_);
    if (picked.isEmpty()) {
        return -1;
    }
    const String jid = ServiceJid(picked, callContact_->kind);
    applyCallRules(jid, !video);
    if (video) {
        return engine_.GuiVCall(jid, "PCMU", "H263") != 0 ? 1 : 0;
    }
    phoneCallPending_ = callContact_->kind == KindPhone;
    const int queued = engine_.GuiCall(jid, settings.codec);
    if (queued != 0 && phoneCallPending_) {
        serviceWaitTimer_.start(this, kServiceWaitTimer, kServiceWaitMs, 0);
    }
    return queued != 0 ? 1 : 0;
}

void MainForm::retryCall() {
    // A call the engine reports (the request before, or one answered) is
    // the one the screens follow now.
    if (callState_ != CallForm::Calling || !shared_.currentCall().isEmpty()) {
        callWaitTimer_.stop();
        return;
    }
    const int queued = queueCall(callWaitVideo_);
    if (queued == 1) {
        callWaitTimer_.stop();
    } else if (queued == -1) {
        endCallWait(kNoVoiceResourceText);
    } else if (clock_.nowMs() >= callWaitEndMs_) {
        endCallWait(kCallStillBusyText);
    }
}

// No call will be reported for a wait: the call screen must not stay
// "Calling"; at its end it says why.
void MainForm::endCallWait(int whyText) {
    callWaitTimer_.stop();
    setCallState(CallForm::Ended);
    if (whyText != 0 && !callWaitVideo_ && callForm_ != nullptr) {
        callForm_->setStatusText(GetLangString(whyText));
    }
}

String MainForm::pickVoiceResource(const RosterItemInfo* contact) {
    return contact == nullptr ? String() : PickResource(contactResources(contact), contact, false);
}

String MainForm::pickVideoResource(const RosterItemInfo* contact) {
    return contact == nullptr ? String() : PickResource(contactResources(contact), contact, true);
}

void MainForm::setCallState(int state) {
    callState_ = state;
    if (callForm_ != nullptr && !(state == CallForm::Established && phoneCallPending_)) {
        callForm_->setState(state);
    }
    if (videoCallForm_ != nullptr) {
        videoCallForm_->setState(state);
    }
}

// --- The engine's events ---

void MainForm::addCallLine(const String& peer, int textId, const String& after) {
    RosterItemInfo* contact = findContact(NativeJid(peer));
    if (contact != nullptr) {
        addInfoLine(openChat(contact),
                    GetLangString(textId) + " " + contact->name + " " + Now() + after);
    }
}

void MainForm::reportOutgoingCall(RpcCall& call, int textId) {
    call.popString();
    const String peer = call.popString();
    setCallState(CallForm::Calling);
    PlayRandomTones();
    addCallLine(peer, textId, String());
    SetTopMost(true);
}

void MainForm::rpcOnVornixOutgoingCall(RpcCall& call) {
    reportOutgoingCall(call, kOutgoingCallText);
}

void MainForm::rpcOnVornixOutgoingVideoCall(RpcCall& call) {
    reportOutgoingCall(call, kOutgoingVideoCallText);
}

// A caller the contact map does not know gets a record there (not a row of
// the contact list), so its chat can say who called.
void MainForm::alertIncomingCall(RpcCall& call, bool video) {
    const String id = call.popString();
    const String peer = call.popString();
    RosterItemInfo* caller = findContact(peer);
    if (caller == nullptr) {
        caller = &enterNewRecord(BareJid(peer).toLowerCase(), peer);
        caller->show = 1;
    }
    std::unique_ptr<IncomingCallForm>& alert = video ? incomingVideoCallForm_ : incomingCallForm_;
    (video ? incomingVideoPeer_ : incomingVoicePeer_) = peer;
    alert.reset();
    if (video) {
        alert = std::make_unique<IncomingCallForm>(IncomingCallForm::Video{}, getFormManager(),
                                                   &commandSink_, id, caller, kAcceptVideoCall,
                                                   kRejectVideoCall);
    } else {
        alert = std::make_unique<IncomingCallForm>(getFormManager(), &commandSink_, id, caller,
                                                   kAcceptVoiceCall, kRejectVoiceCall);
    }
    alert->show(this);
    PlayRing(CurrentSoundSettings());
    addInfoLine(openChat(caller),
                GetLangString(video ? kIncomingVideoCallText : kIncomingCallText) + " " +
                    caller->name + " " + Now());
    SetTopMost(true);
}

void MainForm::rpcOnVornixIncomingCall(RpcCall& call) {
    alertIncomingCall(call, false);
}

void MainForm::rpcOnVornixIncomingVideoCall(RpcCall& call) {
    alertIncomingCall(call, true);
}

void MainForm::rpcOnVornixIncomingAccepted(RpcCall&) {
    setCallState(CallForm::Accepted);
}

void MainForm::rpcOnVornixIncomingEstablished(RpcCall&) {
    setCallState(CallForm::Established);
}

void MainForm::rpcOnVorinxReleasedCall(RpcCall& call) {
    call.popString();
    const String peer = call.popString();
    const int reason = call.popInt();
    const int seconds = call.popInt();
    setCallState(CallForm::Ended);
    StopSound();
    StopSoundAndBuzz();
    addCallLine(peer, kCallEndedText,
                ": " + GetLangString(EndReasonText(reason)) + " (" +
                    CallDurationText(static_cast<std::int64_t>(seconds) * 1000) + ")");
    Screen* current = getFormManager()->current();
    if (current != nullptr &&
        (current == incomingCallForm_.get() || current == incomingVideoCallForm_.get())) {
        activate();
    }
    SetTopMost(false);
    if (reason == kEndedByInitFailed) {
        rotateRelayServers();
    }
}

void MainForm::rpcOnVornixInterrupt(RpcCall& call) {
    const String id = call.popString();
    const String peer = call.popString();
    engine_.GuiTerminate(id);
    RosterItemInfo* contact = findContact(NativeJid(peer));
    if (contact != nullptr) {
        addInfoLine(openChat(contact), GetLangString(kInterruptedText));
    }
    SetTopMost(false);
    SendToBackground();
}

void MainForm::rpcOnVornixVideoError(RpcCall& call) {
    const String id = call.popString();
    const int code = call.popInt();
    const int detail = call.popInt();
    engine_.GuiTerminate(id);
    if (videoCallForm_ != nullptr) {
        videoCallForm_->setStatusText(videoCallForm_->statusText() + "\n" + VideoErrorText(code) +
                                      " (" + detail + ")");
    }
}

void MainForm::rpcOnVornixAudioInputError(RpcCall& call) {
    call.popString();
}

void MainForm::jingleSession(const String& text, const String& iqId, const String& from,
                             const String& to) {
    engine_.GuiOnSession(text, iqId, from, to);
}

// --- Relay servers ---

void MainForm::rotateRelayServers() {
    relayServers_->rotateAfterFailedStart();
}
