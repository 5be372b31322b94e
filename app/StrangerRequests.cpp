#include "app/StrangerRequests.h"

#include <algorithm>
#include <iterator>

#include "foundation/Jid.h"

String StrangerRequests::ServerOf(const String& key) {
    const String domain = JidDomain(key);
    return domain.isEmpty() ? key : domain;
}

bool StrangerRequests::hasRow(const String& key) const {
    auto it = waiting_.find(key);
    return it != waiting_.end() && rows_.count(it->second.order) != 0;
}

String StrangerRequests::oldestRow(const String& server) const {
    for (const auto& [order, key] : rows_) {
        if (server.isEmpty() || ServerOf(*key) == server) {
            return *key;
        }
    }
    return String();
}

void StrangerRequests::dropRow(const String& key) {
    auto it = waiting_.find(key);
    if (it == waiting_.end() || rows_.erase(it->second.order) == 0) {
        return;
    }
    ++changes_;
    auto server = rowsPerServer_.find(ServerOf(key));
    if (server != rowsPerServer_.end() && --server->second <= 0) {
        rowsPerServer_.erase(server);
    }
}

StrangerRequests::Admission StrangerRequests::admit(const String& key, std::int64_t nowMs) {
    Admission admission;
    admission.waits = true;
    if (contains(key)) {
        return admission;
    }
    if (waiting() >= MaxWaiting) {
        admission.dropped = *byOrder_.begin()->second;
        forget(admission.dropped);
    }
    const String server = ServerOf(key);
    auto fromServer = rowsPerServer_.find(server);
    if (fromServer != rowsPerServer_.end() && fromServer->second >= MaxRowsPerServer) {
        admission.unrowed = oldestRow(server);
    } else if (rows() >= MaxRows) {
        admission.unrowed = oldestRow(String());
    }
    dropRow(admission.unrowed);
    const std::uint64_t order = arrivals_++;
    const String* own = &waiting_.emplace(key, Waiting{nowMs, order}).first->first;
    byOrder_[order] = own;
    rows_[order] = own;
    ++rowsPerServer_[server];
    admission.row = true;
    ++changes_;
    return admission;
}

bool StrangerRequests::forget(const String& key) {
    auto it = waiting_.find(key);
    if (it == waiting_.end()) {
        return false;
    }
    dropRow(key);
    byOrder_.erase(it->second.order);
    waiting_.erase(it);
    ++changes_;
    return true;
}

std::vector<String> StrangerRequests::expireRows(std::int64_t nowMs) {
    std::vector<String> expired;
    for (const auto& [order, key] : rows_) {
        if (nowMs - waiting_.at(*key).ms >= MaxRowMs) {
            expired.push_back(*key);
        }
    }
    for (const String& key : expired) {
        dropRow(key);
    }
    return expired;
}

std::vector<String> StrangerRequests::page(const String& filter, int first, int count,
                                           int& matches) const {
    std::vector<String> keys;
    if (filter.isEmpty()) {
        // Every one matches: only the page's own are walked to.
        matches = waiting();
        auto it = byOrder_.rbegin();
        std::advance(it, std::clamp(first, 0, matches));
        for (; it != byOrder_.rend() && static_cast<int>(keys.size()) < count; ++it) {
            keys.push_back(*it->second);
        }
        return keys;
    }
    matches = 0;
    for (auto it = byOrder_.rbegin(); it != byOrder_.rend(); ++it) {
        if (it->second->indexOf(filter) < 0) {
            continue;
        }
        if (matches >= first && static_cast<int>(keys.size()) < count) {
            keys.push_back(*it->second);
        }
        ++matches;
    }
    return keys;
}
