// links: data
// Feeds arbitrary bytes as the four server cache files, loads them, saves
// what was read and loads that again: the second load must give the same
// lists and date.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "data/ServerCache.h"

namespace {

const std::string& Folder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/fuzz-cache-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        return std::string(pattern) + "/";
    }();
    return folder;
}

void Write(const char* name, const std::string& bytes) {
    std::ofstream out(Folder() + name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool SameRecords(const std::vector<ServerRecord>& a, const std::vector<ServerRecord>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FormatServerRecordLine(a[i]) != FormatServerRecordLine(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"ip.txt", "stun.txt", "turn.txt", "url.txt"}) {
        Write(name, bytes);
    }
    String folder = String::fromUtf8Bytes(Folder());
    ServerCache first(folder);
    first.loadIpCache();
    first.loadRelayCache(true);
    first.loadRelayCache(false);
    first.loadUrlCache();
    first.rotateCachedHosts();
    first.saveIpCache(first.ipList(), first.ipCacheDate(), true);
    first.saveRelayCache(true, first.relayList(true));
    first.mergeRelayList(false, {{"h", "1"}});
    first.saveUrlCache(first.urlList());

    ServerCache second(folder);
    second.loadIpCache();
    second.loadRelayCache(true);
    second.loadRelayCache(false);
    second.loadUrlCache();
    if (second.ipList() != first.ipList() || second.ipCacheDate() != first.ipCacheDate() ||
        !SameRecords(second.relayList(true), first.relayList(true)) ||
        !SameRecords(second.relayList(false), first.relayList(false)) ||
        second.urlList() != first.urlList()) {
        abort();
    }
    return 0;
}
