#include "app/StrangerRequests.h"

#include "foundation/Jid.h"

String StrangerRequests::ServerOf(const String& key) {
    const String domain = JidDomain(key);
    return domain.isEmpty() ? key : domain;
}

bool StrangerRequests::admit(const String& key) {
    if (keys_.count(key) != 0) {
        return true;
    }
    int& fromServer = perServer_[ServerOf(key)];
    if (pending() >= MaxPending || fromServer >= MaxPerServer) {
        if (fromServer == 0) {
            perServer_.erase(ServerOf(key));
        }
        return false;
    }
    keys_.insert(key);
    ++fromServer;
    return true;
}

bool StrangerRequests::forget(const String& key) {
    if (keys_.erase(key) == 0) {
        return false;
    }
    auto server = perServer_.find(ServerOf(key));
    if (server != perServer_.end() && --server->second <= 0) {
        perServer_.erase(server);
    }
    return true;
}
