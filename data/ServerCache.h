#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Mutex.h"
#include "foundation/String.h"

// One STUN or TURN server with the results of its last reachability probe.
struct ServerRecord {
    String host;
    String port;
    int32_t probeTime = 0;     // Unix seconds of the last probe; 0 never probed
    int32_t replyPercent = 0;  // share of probe requests answered, 0 to 100
    int32_t latencyMs = 9999;  // mean answer time; 9999 when not measured
};

struct HostPort {
    String host;
    String port;
    friend bool operator==(const HostPort&, const HostPort&) = default;
};

// The servers learned from the network, kept between runs in four files of a
// folder: ip.txt ("#date=<seconds>" then host:port lines), stun.txt and
// turn.txt ("host;port;probeTime;replyPercent;latencyMs" lines) and url.txt
// (one URL a line), all UTF-8 with CR LF. A save rewrites its file whole
// and returns whether it did: a failure keeps the old file, is told on the
// diagnostic output, and the list in memory holds the new values anyway;
// loads append what they read. Every operation takes the one lock, so the GUI
// thread and the workers that fetch and probe servers may share the store.
class ServerCache {
  public:
    explicit ServerCache(const String& folder) : folder_(folder) {}

    // XMPP servers of the own service and the time the list was stored.
    void loadIpCache();
    String cachedHost();
    String cachedPort();
    int cachedHostCount();
    int32_t ipCacheDate();
    // Moves the first entry to the end, in memory only.
    void rotateCachedHosts();
    // replace: the list becomes hosts; otherwise hosts come first, followed by
    // every stored entry whose host none of them has. Rewrites ip.txt.
    bool saveIpCache(const std::vector<HostPort>& hosts, int32_t date, bool replace);
    std::vector<HostPort> ipList();

    // STUN (stun = true) or TURN servers.
    void loadRelayCache(bool stun);
    bool saveRelayCache(bool stun, const std::vector<ServerRecord>& records);
    std::vector<ServerRecord> relayList(bool stun);
    // The list rebuilt from fresh addresses in their order, keeping the
    // probe results of addresses already stored; then saved.
    bool mergeRelayList(bool stun, const std::vector<HostPort>& fresh);

    // Pages that serve a fresh XMPP server list.
    void loadUrlCache();
    bool saveUrlCache(const std::vector<String>& urls);
    std::vector<String> urlList();

  private:
    bool writeIpFile();
    bool writeRelayFile(bool stun);
    std::vector<ServerRecord>& relays(bool stun) { return stun ? stun_ : turn_; }

    Mutex mutex_;
    const String folder_;
    std::vector<HostPort> hosts_;     // mutex_
    int32_t date_ = 0;                // mutex_
    std::vector<ServerRecord> stun_;  // mutex_
    std::vector<ServerRecord> turn_;  // mutex_
    std::vector<String> urls_;        // mutex_
};

// Line readers of the files, shared with the fuzz target: true and the entry
// for a line that holds one (the line as LineReader gives it).
bool ParseIpCacheLine(const String& line, HostPort& entry, bool& isDate, int32_t& date);
bool ParseServerRecordLine(const String& line, ServerRecord& record);
String FormatServerRecordLine(const ServerRecord& record);

// The process-wide store over the program folder.
ServerCache& TheServerCache();
void LoadIpCache();
String GetCachedHost();
String GetCachedPort();
int CachedHostCount();
int32_t GetIpCacheDate();
void RotateCachedHosts();
bool SaveIpCache(const std::vector<HostPort>& hosts, int32_t date, bool replace);
void LoadStunCache();
void LoadTurnCache();
bool SaveStunCache(const std::vector<ServerRecord>& records);
bool SaveTurnCache(const std::vector<ServerRecord>& records);
std::vector<ServerRecord> GetStunList();
std::vector<ServerRecord> GetTurnList();
bool MergeStunList(const std::vector<HostPort>& fresh);
bool MergeTurnList(const std::vector<HostPort>& fresh);
void LoadUrlCache();
bool SaveUrlCache(const std::vector<String>& urls);
std::vector<String> GetUrlList();
