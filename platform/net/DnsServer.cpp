/*
 * Picks the DNS server address, preferring a process-wide override and otherwise reading the
 * system's resolver configuration again on each call, so an edit to that file takes effect without
 * a restart.
 */
#include "platform/net/DnsServer.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/net/Resolver.h"

namespace {
std::mutex overrideLock;
std::string overrideAddress;  // guarded by overrideLock; "" = none
uint16_t overridePort = 0;    // guarded by overrideLock
}  // namespace

std::string DnsServer::FirstNameserver(const std::string& resolvConf) {
    std::istringstream lines(resolvConf);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string value;
        uint32_t address;
        // A line with no second word, or with an address that ParseIpv4 turns down, is passed over
        // and the search goes on.
        if (words >> keyword >> value && keyword == "nameserver" &&
            Resolver::ParseIpv4(value, &address)) {
            return value;
        }
    }
    return "";
}

bool DnsServer::Get(std::string* address, uint16_t* port) {
    {
        // Held only while the pair is copied, so address and port belong together and the file is
        // read without the lock.
        std::lock_guard<std::mutex> hold(overrideLock);
        if (!overrideAddress.empty()) {
            *address = overrideAddress;
            *port = overridePort;
            return true;
        }
    }
    std::ifstream file("/etc/resolv.conf");
    std::stringstream text;
    // A file that cannot be opened leaves the text empty, which ends as false.
    text << file.rdbuf();
    *address = FirstNameserver(text.str());
    *port = 53;
    return !address->empty();
}

void DnsServer::SetOverride(const std::string& address, uint16_t port) {
    std::lock_guard<std::mutex> hold(overrideLock);
    overrideAddress = address;
    overridePort = port;
}

void DnsServer::ClearOverride() {
    SetOverride("", 0);
}
