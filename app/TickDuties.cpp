#include "app/TickDuties.h"

#include <iterator>

#include "app/CallQueue.h"
#include "app/ChatConstants.h"
#include "app/EventStubs.h"
#include "data/GatewayAddresses.h"
#include "data/Settings.h"
#include "foundation/Clock.h"
#include "foundation/GuiThread.h"
#include "foundation/StringUtil.h"
#include "gui/LangTable.h"

namespace {

constexpr int kShowAvailable = 1;
constexpr int kShowDnd = 2;
constexpr int kShowChat = 4;
constexpr std::uint32_t kAvatarStatusColour = 0x026620;
constexpr std::int64_t kAvatarAnswerWaitMs = 60000;
constexpr int kOnePendingAvatarText = 593;
constexpr int kMoreNamesText = 657;
// What of the names a server offered fits the status line.
constexpr int kNamesShown = 3;
constexpr int kNameUnitsShown = 24;

}  // namespace

TickDuties::TickDuties(TickHost& host, ConnectionShared& shared, const Clock& clock)
    : host_(host), shared_(shared), clock_(clock), lastActivity_(clock.nowMs()) {}

void TickDuties::noteActivity() {
    lastActivity_ = clock_.nowMs();
}

int TickDuties::tick(CallQueue& calls, CallQueue& roster, EventBodies& target) {
    AssertGuiThread();
    const int ran = DrainCallQueues(calls, roster, target, clock_);
    if (ran > 0) {
        lastBusyTickMs_ = clock_.nowMs();
    }
    callsSinceRelease_ += ran;
    const bool drained = calls.runCount() == 0 && roster.runCount() == 0;
    // A flood comes in pieces and the queues run dry between them: a burst
    // goes back once the traffic has stopped, not at the first gap, where
    // what the rest of the flood frees would stay with the allocator.
    if (callsSinceRelease_ >= kBurstCalls && drained && !busy()) {
        callsSinceRelease_ = 0;
        host_.releaseFreeMemory();
        leastFreeHeap_.reset();
    } else if (drained) {
        releaseGrownFreeMemory();
    }
    checkAutoAway();
    expireNotices();
    updateStatusLine();
    host_.repaintAfterTick(ran > 0);
    if (!host_.callEstablished()) {
        host_.playPendingSound();
    }
    return ran;
}

void TickDuties::releaseGrownFreeMemory() {
    const std::int64_t now = clock_.nowMs();
    if (lastFreeHeapCheckMs_ && now - *lastFreeHeapCheckMs_ < kFreeHeapCheckMs) {
        return;
    }
    lastFreeHeapCheckMs_ = now;
    const std::size_t free = host_.freeHeapBytes();
    if (!leastFreeHeap_ || free < *leastFreeHeap_) {
        leastFreeHeap_ = free;
    } else if (free - *leastFreeHeap_ >= kFreeHeapGrowth) {
        host_.releaseFreeMemory();
        // Pages given back still count as free: growth counts from here.
        leastFreeHeap_ = host_.freeHeapBytes();
    }
}

bool TickDuties::busy() const {
    return lastBusyTickMs_ && clock_.nowMs() - *lastBusyTickMs_ < kBusyMs;
}

void TickDuties::checkAutoAway() {
    if (!settings.autoAwayEnable || autoAway_ ||
        clock_.nowMs() - lastActivity_ < std::int64_t{settings.autoAwayTimeSec} * 1000 ||
        !host_.sessionConnected()) {
        return;
    }
    const int show = host_.ownShow();
    if (show != kShowAvailable && show != kShowChat && show != kShowDnd) {
        return;
    }
    autoAway_ = true;
    savedShow_ = show;
    savedText_ = host_.ownStatusText();
    savedPriority_ = host_.ownPriority();
    host_.sendPresence(kShowAway, settings.autoAwayMessage, savedPriority_);
}

void TickDuties::addNotice(int serial, std::int32_t expirySeconds) {
    if (!noticeExpiry_.empty()) {
        const auto latest = std::prev(noticeExpiry_.end());
        if (latest->first < serial && latest->second == expirySeconds) {
            noticeExpiry_.erase(latest);
        }
    }
    noticeExpiry_[serial] = expirySeconds;
}

void TickDuties::expireNotices() {
    if (noticeExpiry_.empty()) {
        return;
    }
    const auto now = static_cast<std::int32_t>(clock_.nowMs() / 1000);
    for (auto it = noticeExpiry_.begin(); it != noticeExpiry_.end();) {
        if (it->second < now) {
            host_.removeNotice(it->first);
            it = noticeExpiry_.erase(it);
        } else {
            ++it;
        }
    }
}

String LoginFailureWords(int langId, const String& detail) {
    if (langId == 0) {
        return String();
    }
    String text = GetLangString(langId);
    if (!detail.isEmpty()) {
        text += ": " + OutsideList(SplitString(detail, "\n"), kNamesShown, kNameUnitsShown,
                                   GetLangString(kMoreNamesText));
    }
    return text;
}

// Why the last attempt failed, with what the server named, where known.
String TickDuties::failureReason() {
    return LoginFailureWords(shared_.failureText, shared_.failureDetail());
}

String TickDuties::connectionStatus() {
    const int state = shared_.state;
    // The last attempt's reason stays until the next one ends: the login
    // clears it, another failure replaces it.
    const String reason = failureReason();
    if (state >= 1 && state <= 3) {
        if (!reason.isEmpty()) {
            return reason;
        }
        const std::int64_t received =
            host_.sessionBytesReceived() - shared_.receivedAtConnect + settings.inCounter;
        return FormatFileSize(received) + " " + GetLangString(387);
    }
    if (state != 0) {
        return String();
    }
    const std::int64_t waitStart = shared_.reconnectWaitStart;
    if (waitStart == 0) {
        return reason;
    }
    const std::int64_t elapsed = (clock_.nowMs() - waitStart) / 1000;
    const std::int64_t remaining = shared_.reconnectDelay - elapsed;
    String text = reason.isEmpty() ? GetLangString(kReconnectingText) : reason;
    if (remaining > 60) {
        text += String(" - ") + static_cast<int>(remaining / 60) + " min.";
    } else if (remaining > 0) {
        text += String(" - ") + static_cast<int>(remaining) + " sec.";
    }
    return text;
}

void TickDuties::updateStatusLine() {
    const std::int64_t lastRequest = shared_.lastAvatarRequest;
    if (lastRequest != 0 && clock_.nowMs() - lastRequest > kAvatarAnswerWaitMs) {
        pendingAvatars_.clear();
    }
    // The connection's count-down or the avatar count would write over a
    // notice, or its clearing erase it: the notice stays for its time.
    if (host_.noticeShown()) {
        avatarNoticeShown_ = false;
        return;
    }
    const String connection = connectionStatus();
    if (!connection.isEmpty()) {
        host_.showStatus(connection);
        return;
    }
    if (settings.showAvatarsLoadInfo && !pendingAvatars_.empty()) {
        const int count = static_cast<int>(pendingAvatars_.size());
        host_.showColouredStatus(
            count == 1 ? GetLangString(kOnePendingAvatarText) : GetLangStringWithCount(534, count),
            kAvatarStatusColour);
        avatarNoticeShown_ = true;
    } else if (avatarNoticeShown_) {
        host_.showStatus(String());
        avatarNoticeShown_ = false;
    }
}

void TickDuties::keepAlive() {
    AssertGuiThread();
    if (!host_.sessionConnected()) {
        return;
    }
    switch (host_.pingState()) {
        case 0:
            host_.setPingState(1);
            break;
        case 1:
            if (settings.pingType == 1) {
                if (!host_.inBandSendRunning()) {
                    host_.setPingState(3);
                }
                host_.sendStanza(String("<iq type='get' id='") + host_.nextStanzaId() +
                                 "'><ping xmlns='urn:xmpp:ping'/></iq>");
            } else if (settings.pingType == 2) {
                host_.sendStanza(" ");
            }
            break;
        case 3:
            host_.reportBrokenConnection();
            break;
        default:
            break;
    }
}

void TickDuties::probeGateways() {
    AssertGuiThread();
    if (!host_.sessionConnected()) {
        return;
    }
    for (const ImGateway& gateway : ImGateways()) {
        if (gateway.isActive(settings)) {
            host_.sendProbe(gateway.jid());
        }
    }
}

void TickDuties::presenceToBot(const String& botJid) {
    AssertGuiThread();
    if (host_.sessionConnected()) {
        host_.sendDirectedPresence(botJid);
    }
}
