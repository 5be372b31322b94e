/*
 * Turns the state of the machine's IPv4 interfaces into connection handles. Establishing looks the
 * interfaces up afresh and records a new handle in a mutex-guarded set shared by the process;
 * releasing takes it out again.
 */
#include "platform/net/Bearer.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace {
std::mutex handleLock;
std::set<int64_t> heldHandles;  // guarded by handleLock
int64_t lastHandle = 0;         // guarded by handleLock
}  // namespace

int Bearer::InterfaceState(std::string* reason) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        *reason = std::string("getifaddrs: ") + strerror(errno);
        return 0;
    }
    int state = 0;
    for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET ||
            (item->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        // The maximum makes the result independent of list order: loopback and an Ethernet
        // interface, both up, give 2 either way round.
        state = std::max(state, (item->ifa_flags & IFF_LOOPBACK) != 0 ? 1 : 2);
    }
    freeifaddrs(list);
    if (state == 0) {
        *reason = "no IPv4 interface is up";
    }
    return state;
}

int64_t Bearer::Establish(const NetworkId&, std::string* reason) {
    if (InterfaceState(reason) == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(handleLock);
    // Incremented before use, so the first handle is 1 and 0 stays free to mean failure.
    heldHandles.insert(++lastHandle);
    return lastHandle;
}

bool Bearer::Release(int64_t handle) {
    std::lock_guard<std::mutex> hold(handleLock);
    // A second release of the same handle erases nothing and gives false.
    return heldHandles.erase(handle) == 1;
}
