#include "app/StrangerRequests.h"

#include <algorithm>

#include "foundation/Jid.h"

String StrangerRequests::ServerOf(const String& key) {
    const String domain = JidDomain(key);
    return domain.isEmpty() ? key : domain;
}

String StrangerRequests::oldest(const String& server) const {
    String found;
    std::uint64_t first = 0;
    for (const auto& [key, arrival] : arrivals_) {
        if ((server.isEmpty() || ServerOf(key) == server) &&
            (found.isEmpty() || arrival.order < first)) {
            found = key;
            first = arrival.order;
        }
    }
    return found;
}

StrangerRequests::Admission StrangerRequests::admit(const String& key, std::int64_t nowMs) {
    Admission admission;
    if (arrivals_.count(key) != 0) {
        admission.waits = true;
        return admission;
    }
    if (std::find(setAside_.begin(), setAside_.end(), key) != setAside_.end()) {
        return admission;
    }
    const String server = ServerOf(key);
    auto fromServer = perServer_.find(server);
    if (fromServer != perServer_.end() && fromServer->second >= MaxPerServer) {
        admission.setAside = oldest(server);
    } else if (pending() >= MaxPending) {
        admission.setAside = oldest(String());
    }
    if (!admission.setAside.isEmpty()) {
        drop(admission.setAside);
        list(admission.setAside);
    }
    arrivals_[key] = {nowMs, arrivalCount_++};
    ++perServer_[server];
    admission.waits = true;
    return admission;
}

void StrangerRequests::drop(const String& key) {
    if (arrivals_.erase(key) == 0) {
        return;
    }
    auto server = perServer_.find(ServerOf(key));
    if (server != perServer_.end() && --server->second <= 0) {
        perServer_.erase(server);
    }
}

void StrangerRequests::list(const String& key) {
    setAside_.push_back(key);
    while (static_cast<int>(setAside_.size()) > MaxSetAside) {
        setAside_.pop_front();
    }
}

bool StrangerRequests::forget(const String& key) {
    const bool waiting = contains(key);
    drop(key);
    return waiting;
}

std::vector<String> StrangerRequests::expire(std::int64_t nowMs) {
    std::vector<std::pair<std::uint64_t, String>> due;
    for (const auto& [key, arrival] : arrivals_) {
        if (nowMs - arrival.ms >= MaxWaitMs) {
            due.emplace_back(arrival.order, key);
        }
    }
    // Listed in the order they came.
    std::sort(due.begin(), due.end());
    std::vector<String> expired;
    for (const auto& entry : due) {
        expired.push_back(entry.second);
    }
    for (const String& key : expired) {
        drop(key);
        list(key);
    }
    return expired;
}
