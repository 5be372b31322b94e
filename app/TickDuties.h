#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "foundation/String.h"

class CallQueue;
class Clock;
class EventBodies;
struct ConnectionShared;

// Why a connection failed, for the user: the language string (none for 0)
// and what the server named after it (its sign-in methods, one a line), as
// much of them as a status line holds.
String LoginFailureWords(int langId, const String& detail);

// What the periodic duties act on: the session, the own presence, the views
// and the status lines. The main form gives the real ones; tests a fake.
class TickHost {
  public:
    virtual ~TickHost() = default;
    virtual bool sessionConnected() = 0;
    virtual int ownShow() = 0;
    virtual String ownStatusText() = 0;
    virtual int ownPriority() = 0;
    virtual void sendPresence(int show, const String& text, int priority) = 0;
    // On every contact-list view and every chat view.
    virtual void removeNotice(int serial) = 0;
    // The main form's status line and the wait box's.
    virtual void showStatus(const String& text) = 0;
    virtual void showColouredStatus(const String& text, std::uint32_t colour) = 0;
    // Whether a notice holds the status line until its own timer clears it.
    virtual bool noticeShown() = 0;
    // Shows what the tick changed: the whole current screen, whichever it
    // is, when queued calls ran (their bodies fill sub-forms too, and not
    // every change of a row goes through its panel).
    virtual void repaintAfterTick(bool queuedCallsRan) = 0;
    virtual bool callEstablished() = 0;
    virtual void playPendingSound() = 0;
    // The connection's received bytes since its counters were reset, as the
    // traffic totals count them for the transport in use.
    virtual std::int64_t sessionBytesReceived() = 0;
    virtual std::uint32_t pingState() = 0;
    virtual void setPingState(std::uint32_t state) = 0;
    virtual int nextStanzaId() = 0;
    virtual void sendStanza(const String& text) = 0;
    virtual bool inBandSendRunning() = 0;
    // The dead link found by the keep-alive: the error path reconnects.
    virtual void reportBrokenConnection() = 0;
    virtual void sendProbe(const String& jid) = 0;
    virtual void sendDirectedPresence(const String& jid) = 0;
    // Seconds of local time.
    virtual std::int32_t nowSeconds() = 0;
    // The memory a burst of queued calls held, freed but kept by the
    // allocator, back to the system.
    virtual void releaseFreeMemory() = 0;
    // The bytes the allocator holds free (given back to the system or not).
    virtual std::size_t freeHeapBytes() = 0;
};

// The main form's timers: 101 the tick (queues, auto-away, notice expiry,
// status line, repaint, sound), 103 the keep-alive, 109 the gateway probes,
// 111 the presence to the calling service's bot. GUI thread only.
class TickDuties {
  public:
    static constexpr int kTick = 101;
    static constexpr int kKeepAlive = 103;
    static constexpr int kGatewayProbes = 109;
    static constexpr int kBotPresence = 111;
    // Queued calls run after which, once the queues are empty and no tick
    // ran any for kBusyMs, the host gives the memory they freed back.
    static constexpr int kBurstCalls = 1000;
    // How long after a tick that ran queued calls the traffic counts as
    // still coming.
    static constexpr std::int64_t kBusyMs = 1000;
    // Free memory grown by this much since the least seen goes back to the
    // system too (a few large stanzas or names are no burst of calls); the
    // allocator is asked at most once in kFreeHeapCheckMs.
    static constexpr std::size_t kFreeHeapGrowth = 4 * 1024 * 1024;
    static constexpr std::int64_t kFreeHeapCheckMs = 1000;

    TickDuties(TickHost& host, ConnectionShared& shared, const Clock& clock);

    // The tick: the queues' drain first, then the duties in their order.
    // The number of queued calls it ran.
    int tick(CallQueue& calls, CallQueue& roster, EventBodies& target);
    // Whether a tick within the last kBusyMs ran queued calls: the host
    // then ticks sooner than its period.
    bool busy() const;
    void keepAlive();
    void probeGateways();
    void presenceToBot(const String& botJid);

    // A key or pen event: the user is back (restoring the presence saved by
    // auto-away is the key handler's).
    void noteActivity();
    // Clock ms of the last key or pen event (of the construction before
    // one); any thread.
    std::int64_t lastActivityMs() const { return lastActivity_; }
    bool autoAway() const { return autoAway_; }
    void endAutoAway() { autoAway_ = false; }
    int savedShow() const { return savedShow_; }
    const String& savedStatusText() const { return savedText_; }
    int savedPriority() const { return savedPriority_; }

    // A notice shown in the views, to go at expirySeconds (seconds of the
    // duties' clock, so that a notice's life does not follow changes of the
    // wall clock). The host removes every notice up to the serial it is
    // given, so of the notices that go in the same second the latest stands
    // for the others: a flood of them keeps an entry a second.
    void addNotice(int serial, std::int32_t expirySeconds);
    // The notices waiting for their expiry, by the entries kept for them.
    std::size_t noticeEntries() const { return noticeExpiry_.size(); }
    std::map<String, String>& pendingAvatars() { return pendingAvatars_; }

    // The status line's text for the connection state: the traffic of the
    // running attempt, or why the last one failed until the next one ends,
    // and the reconnect countdown; empty when another duty owns the line.
    String connectionStatus();

  private:
    String failureReason();
    void checkAutoAway();
    void expireNotices();
    void updateStatusLine();

    TickHost& host_;
    ConnectionShared& shared_;
    const Clock& clock_;
    // Written by the GUI thread, read by the connection thread's answer to
    // a last-activity query.
    std::atomic<std::int64_t> lastActivity_;
    bool autoAway_ = false;
    int savedShow_ = 0;
    String savedText_;
    int savedPriority_ = 0;
    std::map<int, std::int32_t> noticeExpiry_;
    std::map<String, String> pendingAvatars_;  // contact JID to the hash awaited
    bool avatarNoticeShown_ = false;
    int callsSinceRelease_ = 0;
    void releaseGrownFreeMemory();
    std::optional<std::size_t> leastFreeHeap_;  // since the last release
    std::optional<std::int64_t> lastFreeHeapCheckMs_;
    std::optional<std::int64_t> lastBusyTickMs_;  // the last tick that ran queued calls
};
