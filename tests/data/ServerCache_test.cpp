// support: foundation/TempFolder foundation/FileSizeLimit
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "data/ServerCache.h"
#include "tests/foundation/FileSizeLimit_support.h"
#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::string Hosts(ServerCache& cache) {
    std::string out;
    for (const HostPort& entry : cache.ipList()) {
        out += (entry.host + ":" + entry.port + " ").toUtf8Bytes();
    }
    return out;
}

std::string Relays(const std::vector<ServerRecord>& records) {
    std::string out;
    for (const ServerRecord& record : records) {
        out += FormatServerRecordLine(record).toUtf8Bytes() + " ";
    }
    return out;
}

TEST(ServerCache, IpListLoadsWithItsDateAndRotatesInMemory) {
    TempFolder folder;
    folder.write("ip.txt",
                 "#date=777\r\n"
                 "hostA:5222\r\n"
                 "  hostB:443  \r\n"
                 "no-colon\r\n"
                 "empty-port:\r\n"
                 ":5222\r\n"
                 "a:b:c\r\n");
    ServerCache cache(folder.path());
    cache.loadIpCache();
    EXPECT_EQ(cache.ipCacheDate(), 777);
    EXPECT_EQ(Hosts(cache), "hostA:5222 hostB:443 a:b:c ");
    EXPECT_EQ(cache.cachedHost(), String("hostA"));
    cache.rotateCachedHosts();
    EXPECT_EQ(cache.cachedHost(), String("hostB"));
    EXPECT_EQ(cache.cachedPort(), String("443"));
    EXPECT_EQ(cache.cachedHostCount(), 3);
    EXPECT_EQ(folder.read("ip.txt").substr(0, 10), "#date=777\r");  // rotation is not saved

    folder.write("ip.txt", "#date=soon\r\n");
    ServerCache other(folder.path());
    other.loadIpCache();
    EXPECT_EQ(other.ipCacheDate(), 0);
    EXPECT_EQ(other.cachedHost(), String(""));
    other.rotateCachedHosts();
    EXPECT_EQ(other.cachedHostCount(), 0);
}

TEST(ServerCache, IpListMergesByHostOrIsReplaced) {
    TempFolder folder;
    ServerCache cache(folder.path());
    cache.saveIpCache({{"y", "3"}, {"z", "4"}}, 10, true);
    cache.saveIpCache({{"x", "1"}, {"y", "2"}}, 20, false);
    EXPECT_EQ(Hosts(cache), "x:1 y:2 z:4 ");
    EXPECT_EQ(folder.read("ip.txt"), "#date=20\r\nx:1\r\ny:2\r\nz:4\r\n");

    cache.saveIpCache({{"x", "1"}}, -5, true);
    EXPECT_EQ(folder.read("ip.txt"), "#date=-5\r\nx:1\r\n");
    ServerCache reloaded(folder.path());
    reloaded.loadIpCache();
    EXPECT_EQ(reloaded.ipCacheDate(), -5);
    EXPECT_EQ(Hosts(reloaded), "x:1 ");
}

// A disk that fills up during a save: the save says so, the old file stays
// whole and the list in memory holds the new values.
TEST(ServerCache, AFailedSaveKeepsTheOldFileAndSaysSo) {
    const std::vector<HostPort> hosts = {{"fresh-host.example", "5222"}};
    struct Case {
        const char* file;
        std::function<bool(ServerCache&)> save;
        std::function<bool(ServerCache&)> holdsNewValues;
    };
    const Case cases[] = {
        {"ip.txt", [&](ServerCache& c) { return c.saveIpCache(hosts, 99, true); },
         [](ServerCache& c) { return c.cachedHost() == String("fresh-host.example"); }},
        {"stun.txt", [&](ServerCache& c) { return c.mergeRelayList(true, hosts); },
         [](ServerCache& c) { return c.relayList(true).size() == 1; }},
        {"turn.txt",
         [&](ServerCache& c) {
             return c.saveRelayCache(false, {ServerRecord{"fresh-host.example", "3478"}});
         },
         [](ServerCache& c) { return c.relayList(false).size() == 1; }},
        {"url.txt", [](ServerCache& c) { return c.saveUrlCache({"http://fresh-host.example/"}); },
         [](ServerCache& c) { return c.urlList().size() == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempFolder folder;
        folder.write(c.file, "old\r\n");
        int result = RunWithFileSizeLimit(8, false, [&] {
            ServerCache cache(folder.path());
            return !c.save(cache) && c.holdsNewValues(cache) ? 0 : 1;
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(folder.read(c.file), "old\r\n");
        ServerCache cache(folder.path());
        EXPECT_TRUE(c.save(cache));
    }
}

TEST(ServerCache, RelayRecordsReadFiveFields) {
    struct Case {
        const char* line;
        const char* record;  // empty: skipped
    } cases[] = {
        {"hostS;19222;5;100;80", "hostS;19222;5;100;80"},
        {"hostS;19222;5;100", ""},
        {"hostS;19222;5;100;80;extra", "hostS;19222;5;100;80"},
        {";19222;5;100;80", ""},
        {"hostS;;5;100;80", ""},
        {"hostS;1;x;-7;", ""},  // the trailing empty field does not count
        {"hostS;1;x;-7;12ms", "hostS;1;0;-7;12"},
    };
    for (const Case& c : cases) {
        ServerRecord record;
        bool parsed = ParseServerRecordLine(c.line, record);
        EXPECT_EQ(parsed ? FormatServerRecordLine(record).toUtf8Bytes() : "", c.record) << c.line;
    }
}

TEST(ServerCache, MergeKeepsProbeResultsOfKnownAddresses) {
    TempFolder folder;
    folder.write("stun.txt", "q;2;5;90;80\r\nr;3;1;1;1\r\n");
    ServerCache cache(folder.path());
    cache.loadRelayCache(true);
    cache.mergeRelayList(true, {{"p", "1"}, {"q", "2"}});
    EXPECT_EQ(Relays(cache.relayList(true)), "p;1;0;0;9999 q;2;5;90;80 ");
    EXPECT_EQ(folder.read("stun.txt"), "p;1;0;0;9999\r\nq;2;5;90;80\r\n");
    EXPECT_TRUE(cache.relayList(false).empty());

    cache.saveRelayCache(false, {{"t", "3478", 1, 2, 3}, {"u", "3478", 4, 5, 6}});
    cache.saveRelayCache(false, {{"v", "3478", 7, 8, 9}});
    EXPECT_EQ(folder.read("turn.txt"), "v;3478;7;8;9\r\n");
    cache.saveRelayCache(true, {});
    EXPECT_EQ(folder.read("stun.txt"), "");
}

TEST(ServerCache, UrlsAreTrimmedAndEmptyLinesSkipped) {
    TempFolder folder;
    folder.write("url.txt", "   http://example.org/servers   \r\n\r\n");
    ServerCache cache(folder.path());
    cache.loadUrlCache();
    ASSERT_EQ(cache.urlList().size(), 1u);
    EXPECT_EQ(cache.urlList()[0], String("http://example.org/servers"));
    cache.saveUrlCache({"a", "b"});
    EXPECT_EQ(folder.read("url.txt"), "a\r\nb\r\n");
}

TEST(ServerCache, MissingFilesLoadEmpty) {
    TempFolder folder;
    ServerCache cache(folder.path());
    cache.loadIpCache();
    cache.loadRelayCache(true);
    cache.loadRelayCache(false);
    cache.loadUrlCache();
    EXPECT_EQ(cache.cachedHostCount(), 0);
    EXPECT_EQ(cache.ipCacheDate(), 0);
    EXPECT_TRUE(cache.relayList(true).empty());
    EXPECT_TRUE(cache.urlList().empty());
}

// The list a worker saves is never seen half replaced by a reader.
TEST(ServerCache, WorkersAndReadersShareTheStore) {
    TempFolder folder;
    ServerCache cache(folder.path());
    std::vector<ServerRecord> a(50, ServerRecord{"a", "1"});
    std::vector<ServerRecord> b(80, ServerRecord{"b", "2"});
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            cache.saveRelayCache(true, i % 2 ? a : b);
        }
    });
    for (int i = 0; i < 200; ++i) {
        std::vector<ServerRecord> seen = cache.relayList(true);
        ASSERT_TRUE(seen.empty() || seen.size() == 50u || seen.size() == 80u);
        if (!seen.empty()) {
            ASSERT_EQ(seen.front().host, seen.back().host);
        }
    }
    writer.join();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
