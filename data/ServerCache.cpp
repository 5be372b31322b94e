#include "data/ServerCache.h"

#include <map>
#include <mutex>

#include "data/SettingsKeys.h"
#include "data/TextFile.h"
#include "foundation/Folders.h"
#include "foundation/StringUtil.h"

namespace {

const char* const DateMark = "#date=";

const char* RelayFileName(bool stun) {
    return stun ? "stun.txt" : "turn.txt";
}

String AddressKey(const String& host, const String& port) {
    return host + ":" + port;
}

}  // namespace

bool ParseIpCacheLine(const String& line, HostPort& entry, bool& isDate, int32_t& date) {
    isDate = line.startsWith(DateMark);
    if (isDate) {
        date = LeadingInteger(line.substring(6));
        return false;
    }
    int colon = line.indexOf(":");
    if (colon < 0) {
        return false;
    }
    entry.host = line.substring(0, colon);
    entry.port = line.substring(colon + 1);
    return !entry.host.isEmpty() && !entry.port.isEmpty();
}

bool ParseServerRecordLine(const String& line, ServerRecord& record) {
    std::vector<String> fields = SplitString(line, ";");
    if (fields.size() < 5 || fields[0].isEmpty() || fields[1].isEmpty()) {
        return false;
    }
    record.host = fields[0];
    record.port = fields[1];
    record.probeTime = LeadingInteger(fields[2]);
    record.replyPercent = LeadingInteger(fields[3]);
    record.latencyMs = LeadingInteger(fields[4]);
    return true;
}

String FormatServerRecordLine(const ServerRecord& record) {
    return record.host + ";" + record.port + ";" + record.probeTime + ";" + record.replyPercent +
           ";" + record.latencyMs;
}

void ServerCache::loadIpCache() {
    std::lock_guard<Mutex> lock(mutex_);
    date_ = 0;
    ForEachTrimmedLine(folder_ + "ip.txt", [this](const String& line) {
        HostPort entry;
        bool isDate = false;
        if (ParseIpCacheLine(line, entry, isDate, date_)) {
            hosts_.push_back(entry);
        }
    });
}

String ServerCache::cachedHost() {
    std::lock_guard<Mutex> lock(mutex_);
    return hosts_.empty() ? String() : hosts_.front().host;
}

String ServerCache::cachedPort() {
    std::lock_guard<Mutex> lock(mutex_);
    return hosts_.empty() ? String() : hosts_.front().port;
}

int ServerCache::cachedHostCount() {
    std::lock_guard<Mutex> lock(mutex_);
    return static_cast<int>(hosts_.size());
}

int32_t ServerCache::ipCacheDate() {
    std::lock_guard<Mutex> lock(mutex_);
    return date_;
}

void ServerCache::rotateCachedHosts() {
    std::lock_guard<Mutex> lock(mutex_);
    if (!hosts_.empty()) {
        HostPort first = hosts_.front();
        hosts_.erase(hosts_.begin());
        hosts_.push_back(first);
    }
}

bool ServerCache::saveIpCache(const std::vector<HostPort>& hosts, int32_t date, bool replace) {
    std::lock_guard<Mutex> lock(mutex_);
    std::vector<HostPort> merged = hosts;
    if (!replace) {
        for (const HostPort& stored : hosts_) {
            bool given = false;
            for (const HostPort& entry : hosts) {
                given = given || entry.host == stored.host;
            }
            if (!given) {
                merged.push_back(stored);
            }
        }
    }
    hosts_ = std::move(merged);
    date_ = date;
    return writeIpFile();
}

std::vector<HostPort> ServerCache::ipList() {
    std::lock_guard<Mutex> lock(mutex_);
    return hosts_;
}

bool ServerCache::writeIpFile() {
    String text = String(DateMark) + date_ + "\r\n";
    for (const HostPort& entry : hosts_) {
        text += AddressKey(entry.host, entry.port) + "\r\n";
    }
    return WriteTextFile(folder_ + "ip.txt", text).report("SaveIpCache()", folder_ + "ip.txt");
}

void ServerCache::loadRelayCache(bool stun) {
    std::lock_guard<Mutex> lock(mutex_);
    std::vector<ServerRecord>& list = relays(stun);
    ForEachTrimmedLine(folder_ + RelayFileName(stun), [&list](const String& line) {
        ServerRecord record;
        if (ParseServerRecordLine(line, record)) {
            list.push_back(record);
        }
    });
}

bool ServerCache::saveRelayCache(bool stun, const std::vector<ServerRecord>& records) {
    std::lock_guard<Mutex> lock(mutex_);
    relays(stun) = records;
    return writeRelayFile(stun);
}

std::vector<ServerRecord> ServerCache::relayList(bool stun) {
    std::lock_guard<Mutex> lock(mutex_);
    return relays(stun);
}

bool ServerCache::mergeRelayList(bool stun, const std::vector<HostPort>& fresh) {
    std::lock_guard<Mutex> lock(mutex_);
    std::map<String, ServerRecord> stored;
    for (const ServerRecord& record : relays(stun)) {
        stored[AddressKey(record.host, record.port)] = record;
    }
    std::vector<ServerRecord> merged;
    for (const HostPort& address : fresh) {
        auto found = stored.find(AddressKey(address.host, address.port));
        if (found != stored.end()) {
            merged.push_back(found->second);
        } else {
            merged.push_back(ServerRecord{address.host, address.port});
        }
    }
    relays(stun) = std::move(merged);
    return writeRelayFile(stun);
}

bool ServerCache::writeRelayFile(bool stun) {
    String text;
    for (const ServerRecord& record : relays(stun)) {
        text += FormatServerRecordLine(record) + "\r\n";
    }
    String path = folder_ + RelayFileName(stun);
    return WriteTextFile(path, text).report(stun ? "SaveStunCache()" : "SaveTurnCache()", path);
}

void ServerCache::loadUrlCache() {
    std::lock_guard<Mutex> lock(mutex_);
    ForEachTrimmedLine(folder_ + "url.txt", [this](const String& line) {
        if (!line.isEmpty()) {
            urls_.push_back(line);
        }
    });
}

bool ServerCache::saveUrlCache(const std::vector<String>& urls) {
    std::lock_guard<Mutex> lock(mutex_);
    urls_ = urls;
    String text;
    for (const String& url : urls_) {
        text += url + "\r\n";
    }
    return WriteTextFile(folder_ + "url.txt", text).report("SaveUrlCache()", folder_ + "url.txt");
}

std::vector<String> ServerCache::urlList() {
    std::lock_guard<Mutex> lock(mutex_);
    return urls_;
}

ServerCache& TheServerCache() {
    static ServerCache cache(ProgramFolder());
    return cache;
}

void LoadIpCache() {
    TheServerCache().loadIpCache();
}
String GetCachedHost() {
    return TheServerCache().cachedHost();
}
String GetCachedPort() {
    return TheServerCache().cachedPort();
}
int CachedHostCount() {
    return TheServerCache().cachedHostCount();
}
int32_t GetIpCacheDate() {
    return TheServerCache().ipCacheDate();
}
void RotateCachedHosts() {
    TheServerCache().rotateCachedHosts();
}
bool SaveIpCache(const std::vector<HostPort>& hosts, int32_t date, bool replace) {
    return TheServerCache().saveIpCache(hosts, date, replace);
}
void LoadStunCache() {
    TheServerCache().loadRelayCache(true);
}
void LoadTurnCache() {
    TheServerCache().loadRelayCache(false);
}
bool SaveStunCache(const std::vector<ServerRecord>& records) {
    return TheServerCache().saveRelayCache(true, records);
}
bool SaveTurnCache(const std::vector<ServerRecord>& records) {
    return TheServerCache().saveRelayCache(false, records);
}
std::vector<ServerRecord> GetStunList() {
    return TheServerCache().relayList(true);
}
std::vector<ServerRecord> GetTurnList() {
    return TheServerCache().relayList(false);
}
bool MergeStunList(const std::vector<HostPort>& fresh) {
    return TheServerCache().mergeRelayList(true, fresh);
}
bool MergeTurnList(const std::vector<HostPort>& fresh) {
    return TheServerCache().mergeRelayList(false, fresh);
}
void LoadUrlCache() {
    TheServerCache().loadUrlCache();
}
bool SaveUrlCache(const std::vector<String>& urls) {
    return TheServerCache().saveUrlCache(urls);
}
std::vector<String> GetUrlList() {
    return TheServerCache().urlList();
}
