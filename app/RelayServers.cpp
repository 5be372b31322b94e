#include "app/RelayServers.h"

#include <chrono>
#include <map>

#include "foundation/Base64.h"
#include "foundation/Buffer.h"
#include "foundation/Clock.h"
#include "foundation/DateTime.h"
#include "foundation/Jid.h"
#include "foundation/StringUtil.h"
#include "net/ZConnection.h"

namespace {

constexpr int kNotMeasured = 9999;

// The Unix time the probe times are kept in, as a Clock.
class WallClock : public Clock {
  public:
    std::int64_t nowMs() const override {
        return static_cast<std::int64_t>(DateTime::Now().seconds()) * 1000;
    }
};

String AddressKey(const ServerRecord& record) {
    return record.host + ":" + record.port;
}

std::vector<String> NonEmptyPieces(const String& text) {
    std::vector<String> pieces;
    for (const String& piece : SplitString(text, " ")) {
        if (!piece.isEmpty()) {
            pieces.push_back(piece);
        }
    }
    return pieces;
}

// The server the next call uses for the role. Under RelayServerLock().
void NameServer(ZConnection& connection, bool stun, const ServerRecord& record) {
    (stun ? connection.stunHost : connection.turnHost)
        .AssignChars(record.host.toUtf8Bytes().c_str());
    (stun ? connection.stunPort : connection.turnPort)
        .AssignChars(record.port.toUtf8Bytes().c_str());
}

// The first server goes last, its measurement forgotten but its latency
// kept, so the next call tries the next one.
void RotateFront(std::vector<ServerRecord>& list) {
    ServerRecord first = list.front();
    first.probeTime = 0;
    first.replyPercent = 0;
    list.erase(list.begin());
    list.push_back(first);
}

}  // namespace

std::vector<HostPort> ReadHostPortList(const String& text) {
    std::vector<HostPort> pairs;
    for (const String& piece : SplitString(text, " ")) {
        const String entry = piece.trim();
        HostPort pair{HostPart(entry), PortPart(entry)};
        if (!pair.host.isEmpty() && !pair.port.isEmpty()) {
            pairs.push_back(pair);
        }
    }
    return pairs;
}

bool ReadServiceServerLists(const String& reply, ServiceServerLists& lists) {
    const std::vector<String> pieces = SplitString(reply, " ");
    if (pieces.size() < 5) {
        return false;
    }
    // The first piece names the answer; the lists follow it.
    lists.urls = NonEmptyPieces(Base64DecodeText(pieces[1]).fromUTF8());
    lists.xmpp = ReadHostPortList(Base64DecodeText(pieces[2]).fromUTF8());
    lists.stun = ReadHostPortList(Base64DecodeText(pieces[3]).fromUTF8());
    lists.turn = ReadHostPortList(Base64DecodeText(pieces[4]).fromUTF8());
    return true;
}

bool RelayProbeDue(const ServerRecord& record, std::int32_t now, bool force) {
    return force || now < record.probeTime ||
           static_cast<std::int64_t>(now) - record.probeTime > kRelayProbeMaxAgeSeconds ||
           record.replyPercent == 0;
}

void ClampRelayMeasure(ServerRecord& record) {
    if (record.replyPercent < 0) {
        record.replyPercent = 0;
    } else if (record.replyPercent > 100) {
        record.replyPercent = 100;
    }
    if (record.latencyMs < 0 || record.latencyMs >= 10000) {
        record.latencyMs = kNotMeasured;
    }
}

std::vector<ServerRecord> OrderRelaysByScore(const std::vector<ServerRecord>& records) {
    // level, then -latency, then place: a 64-bit score keeps this order for
    // any length of list.
    std::multimap<std::int64_t, ServerRecord> byScore;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ServerRecord& record = records[i];
        const std::int64_t score =
            ((record.replyPercent + 1) * std::int64_t{10000} - record.latencyMs) *
                static_cast<std::int64_t>(records.size() + 1) +
            static_cast<std::int64_t>(i);
        byScore.emplace(score, record);
    }
    std::vector<ServerRecord> ordered;
    for (auto it = byScore.rbegin(); it != byScore.rend(); ++it) {
        ordered.push_back(it->second);
    }
    return ordered;
}

const Clock& RelayServers::wallClock() {
    static const WallClock clock;
    return clock;
}

int RelayServers::probeOverDataConnection(ZConnection* connection, const String& host,
                                          const String& port, int* level, int* latency) {
    Buffer hostText;
    Buffer portText;
    hostText.AssignChars(host.toUtf8Bytes().c_str());
    portText.AssignChars(port.toUtf8Bytes().c_str());
    return connection->ProbeSTUN(CurrentNetwork(), &hostText, &portText, level, latency);
}

RelayServers::RelayServers()
    : RelayServers(TheServerCache(), [] { return static_cast<ZConnection*>(TheZConnection); }) {}

RelayServers::RelayServers(ServerCache& cache, ConnectionSource connection, Measure measure,
                           const Clock& clock)
    : cache_(cache),
      connection_(std::move(connection)),
      measure_(std::move(measure)),
      clock_(clock) {}

RelayServers::~RelayServers() {
    stop();
}

void RelayServers::stop() {
    stopping_ = true;
    waitForProbe();
}

void RelayServers::waitForProbe() {
    for (ProgramThread& prober : probers_) {
        if (prober.joinable()) {
            prober.join();
        }
    }
    probers_.clear();
}

void RelayServers::setRelayServers(const String& reply) {
    ServiceServerLists lists;
    if (!ReadServiceServerLists(reply, lists)) {
        return;
    }
    const std::int32_t now = static_cast<std::int32_t>(clock_.nowMs() / 1000);
    {
        std::lock_guard<Mutex> hold(RelayServerLock());
        if (!lists.urls.empty()) {
            cache_.saveUrlCache(lists.urls);
        }
        if (!lists.xmpp.empty()) {
            cache_.saveIpCache(lists.xmpp, now, true);
        }
        if (!lists.stun.empty()) {
            cache_.mergeRelayList(true, lists.stun);
        }
        if (!lists.turn.empty()) {
            cache_.mergeRelayList(false, lists.turn);
        }
    }
    // The answer comes once per log-in, so the threads are few; a pass
    // waits for the one before it rather than measuring the same servers
    // twice at once.
    if (!stopping_) {
        probers_.emplace_back([this] { probeRelayServers(false); });
    }
}

bool RelayServers::stopped(const std::atomic<bool>* cancel) const {
    return stopping_ || (cancel != nullptr && cancel->load());
}

void RelayServers::measure(ZConnection* connection, ServerRecord& record, std::int32_t now,
                           bool force) {
    if (RelayProbeDue(record, now, force)) {
        int level = 0;
        int latency = kNotMeasured;
        if (connection == nullptr ||
            measure_(connection, record.host, record.port, &level, &latency) < 0) {
            level = 0;
            latency = kNotMeasured;
        }
        record.replyPercent = level;
        record.latencyMs = latency;
        record.probeTime = now;
    }
    ClampRelayMeasure(record);
}

void RelayServers::keep(bool stun, const std::map<String, ServerRecord>& measured,
                        ZConnection* connection) {
    std::lock_guard<Mutex> hold(RelayServerLock());
    // The list as it stands now, with this pass's measurements: a list merged
    // while the pass measured keeps its new servers (measured next time).
    std::vector<ServerRecord> current = cache_.relayList(stun);
    if (current.empty()) {
        return;
    }
    for (ServerRecord& record : current) {
        const auto fresh = measured.find(AddressKey(record));
        if (fresh != measured.end()) {
            record = fresh->second;
        }
    }
    const std::vector<ServerRecord> ordered = OrderRelaysByScore(current);
    cache_.saveRelayCache(stun, ordered);
    // Without any answer the connection keeps the server it had.
    if (connection != nullptr && ordered.front().replyPercent > 0) {
        NameServer(*connection, stun, ordered.front());
    }
}

// The TURN list turns only when it starts with the STUN server that failed:
// a call through another relay did not fail on it.
void RelayServers::rotateAfterFailedStart() {
    ZConnection* connection = connection_();
    std::lock_guard<Mutex> hold(RelayServerLock());
    std::vector<ServerRecord> stun = cache_.relayList(true);
    if (stun.empty()) {
        return;
    }
    const String host = stun.front().host;
    const String port = stun.front().port;
    RotateFront(stun);
    cache_.saveRelayCache(true, stun);
    if (connection != nullptr) {
        NameServer(*connection, true, stun.front());
    }
    std::vector<ServerRecord> turn = cache_.relayList(false);
    if (turn.empty() || !(turn.front().host == host) || !(turn.front().port == port)) {
        return;
    }
    RotateFront(turn);
    cache_.saveRelayCache(false, turn);
    if (connection != nullptr) {
        NameServer(*connection, false, turn.front());
    }
}

bool RelayServers::probeRelayServers(bool force, const std::atomic<bool>* cancel) {
    // Waiting for another pass is given up as soon as this one is stopped.
    {
        std::unique_lock<std::mutex> hold(passLock_);
        while (passRunning_) {
            if (stopped(cancel)) {
                return false;
            }
            passEnded_.wait_for(hold, std::chrono::milliseconds(50));
        }
        passRunning_ = true;
    }
    struct PassEnd {
        RelayServers& relays;
        ~PassEnd() {
            std::lock_guard<std::mutex> hold(relays.passLock_);
            relays.passRunning_ = false;
            relays.passEnded_.notify_all();
        }
    } end{*this};
    ZConnection* connection = connection_();
    std::vector<ServerRecord> stun;
    std::vector<ServerRecord> turn;
    {
        std::lock_guard<Mutex> hold(RelayServerLock());
        stun = cache_.relayList(true);
        turn = cache_.relayList(false);
    }

    std::map<String, ServerRecord> byAddress;
    for (ServerRecord& record : stun) {
        if (stopped(cancel)) {
            return false;
        }
        measure(connection, record, static_cast<std::int32_t>(clock_.nowMs() / 1000), force);
        byAddress[AddressKey(record)] = record;
    }
    keep(true, byAddress, connection);

    std::map<String, ServerRecord> relays;
    for (ServerRecord& record : turn) {
        // A relay that is also a STUN server was measured just now.
        const auto known = byAddress.find(AddressKey(record));
        if (known != byAddress.end()) {
            record = known->second;
        } else {
            if (stopped(cancel)) {
                return false;
            }
            measure(connection, record, static_cast<std::int32_t>(clock_.nowMs() / 1000), force);
        }
        relays[AddressKey(record)] = record;
    }
    keep(false, relays, connection);
    return true;
}
