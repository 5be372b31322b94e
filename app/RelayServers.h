#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "data/ServerCache.h"
#include "foundation/String.h"
#include "platform/ProgramThread.h"

class Clock;
class ZConnection;

// The four lists of the calling service's answer to the phone-number
// registration: "<anything> <urls> <xmpp> <stun> <turn>", each list Base64
// of space-separated entries (URLs; "host:port" for the servers).
struct ServiceServerLists {
    std::vector<String> urls;
    std::vector<HostPort> xmpp;
    std::vector<HostPort> stun;
    std::vector<HostPort> turn;
};

// False (lists untouched) for an answer of fewer than five pieces. An entry
// whose host or port is empty is skipped; undecodable Base64 gives no entry.
bool ReadServiceServerLists(const String& reply, ServiceServerLists& lists);
// "host:port" entries between spaces, each trimmed; entries without a host
// or a port are skipped.
std::vector<HostPort> ReadHostPortList(const String& text);

// Whether a server's stored measurement must be taken again at now (Unix
// seconds): always when forced, when it is more than four hours old, when it
// lies in the future (the clock went back) or when no answer came.
constexpr std::int32_t kRelayProbeMaxAgeSeconds = 14400;
bool RelayProbeDue(const ServerRecord& record, std::int32_t now, bool force);
// Levels outside 0..100 and latencies outside 0..9999 are taken as 0 and
// 9999 (not measured).
void ClampRelayMeasure(ServerRecord& record);
// Best first: the higher level wins, then the lower latency, then the later
// place in the list given.
std::vector<ServerRecord> OrderRelaysByScore(const std::vector<ServerRecord>& records);

// The STUN and TURN servers of the call engine: stores the lists the calling
// service hands over, measures every server on a probing thread of its own
// and makes the best of each list the one the next call uses (the
// connection's server texts). The main form owns it.
//
// Threads: setRelayServers on the GUI thread; probeRelayServers on any thread
// but the GUI thread (the probing thread, the connectivity test's worker);
// rotateAfterFailedStart on any thread.
// The lists and the connection's texts change under RelayServerLock() only,
// for the copy or the save; measurements run outside it, one pass at a time.
// Destruction stops the probing thread between two servers and joins it.
class RelayServers {
  public:
    // One measurement of host:port: level (per cent answered) and latency
    // (mean answer in ms); -1 when it could not be made. The connection is
    // the one whose data connection carries it.
    using Measure = std::function<int(ZConnection* connection, const String& host,
                                      const String& port, int* level, int* latency)>;
    // The connection whose texts name the chosen servers; null while there is
    // none (nothing is measured then).
    using ConnectionSource = std::function<ZConnection*()>;

    // The process's store, TheZConnection, ProbeSTUN over the current
    // network and the wall clock.
    RelayServers();
    // clock: nowMs() / 1000 is the Unix time in seconds.
    RelayServers(ServerCache& cache, ConnectionSource connection,
                 Measure measure = probeOverDataConnection, const Clock& clock = wallClock());
    ~RelayServers();
    RelayServers(const RelayServers&) = delete;
    RelayServers& operator=(const RelayServers&) = delete;

    // Stores the lists of the service's answer and starts a probing pass on
    // a probing thread (it waits for a pass still running); returns at once.
    // An answer of fewer than five pieces changes nothing.
    void setRelayServers(const String& reply);
    // One pass, STUN then TURN, on the calling thread. false when it was
    // stopped (by stop() or by *cancel) before it ended; a stopped pass saves
    // nothing, so no server is lost from a list.
    bool probeRelayServers(bool force, const std::atomic<bool>* cancel = nullptr);
    // Ends the probing threads' passes between two servers and waits for
    // them; no pass starts afterwards. GUI thread.
    void stop();
    // Waits for the probing threads' passes. GUI thread (tests).
    void waitForProbe();
    // After a call that could not start: the first STUN server goes to the
    // end of its list, its measurement forgotten but its latency kept, and
    // the TURN list turns the same way when it starts with that server; the
    // connection then names the new first servers. Any thread.
    void rotateAfterFailedStart();

    // The measurement of the program: the connection's ProbeSTUN over the
    // current network.
    static int probeOverDataConnection(ZConnection* connection, const String& host,
                                       const String& port, int* level, int* latency);
    // The wall clock as Unix milliseconds (whole seconds).
    static const Clock& wallClock();

  private:
    bool stopped(const std::atomic<bool>* cancel) const;
    // A fresh or kept measurement of record.
    void measure(ZConnection* connection, ServerRecord& record, std::int32_t now, bool force);
    // Saves the stored list with the measurements of this pass, best first,
    // and, when its best server answered, names it in the connection.
    void keep(bool stun, const std::map<String, ServerRecord>& measured, ZConnection* connection);

    ServerCache& cache_;
    ConnectionSource connection_;
    Measure measure_;
    const Clock& clock_;
    std::mutex passLock_;
    std::condition_variable passEnded_;   // passLock_
    bool passRunning_ = false;            // passLock_; one pass at a time
    std::atomic<bool> stopping_{false};   // any thread
    std::vector<ProgramThread> probers_;  // GUI thread; joined at destruction
};
