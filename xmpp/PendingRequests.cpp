#include "xmpp/PendingRequests.h"

#include "foundation/Jid.h"
#include "xmpp/XmppSession.h"

namespace {

// Node and domain compare without regard to case, the resource exactly.
bool SameJid(const String& a, const String& b) {
    return NormalizeJid(a) == NormalizeJid(b) && JidResource(a) == JidResource(b);
}

// The account's own addresses: no sender, its server, its bare JID or its
// own full JID (not another resource of the account).
bool IsOwnAccount(const String& jid, const String& ownFullJid) {
    if (jid.isEmpty()) {
        return true;
    }
    String bare = NormalizeJid(ownFullJid);
    if (bare.isEmpty()) {
        return false;
    }
    String jidBare = NormalizeJid(jid);
    if (JidResource(jid).isEmpty()) {
        return jidBare == bare || jidBare == JidDomain(bare);
    }
    return SameJid(jid, ownFullJid);
}

}  // namespace

bool PendingRequests::SameSender(const String& to, const String& from, const String& ownFullJid) {
    if (IsOwnAccount(to, ownFullJid)) {
        return IsOwnAccount(from, ownFullJid);
    }
    return SameJid(to, from);
}

void PendingRequests::Record(const String& id, int32_t kind, const String& to,
                             const String& owner) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(id);
    if (it != entries_.end()) {
        eraseLocked(it);
    }
    if (kind == PendingKind::VCard) {
        // One card asked of an address at a time: the newest request stands.
        for (auto other = entries_.begin(); other != entries_.end();) {
            auto next = std::next(other);
            if (other->second.kind == PendingKind::VCard && other->second.owner.isEmpty() &&
                SameJid(other->second.to, to)) {
                eraseLocked(other);
            }
            other = next;
        }
    }
    Entry entry{kind, to, owner};
    if (owner.isEmpty()) {
        entry.order = nextOrder_++;
        unowned_[entry.order] = id;
        if (static_cast<int>(unowned_.size()) > kMostUnowned) {
            eraseLocked(entries_.find(unowned_.begin()->second));
        }
    }
    entries_[id] = entry;
}

void PendingRequests::eraseLocked(std::map<String, Entry>::iterator it) {
    if (it == entries_.end()) {
        return;
    }
    if (it->second.owner.isEmpty()) {
        unowned_.erase(it->second.order);
    }
    entries_.erase(it);
}

std::optional<PendingRequests::Entry> PendingRequests::Take(const String& id, const String& from,
                                                            const String& ownFullJid) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(id);
    if (it == entries_.end() || !SameSender(it->second.to, from, ownFullJid)) {
        return std::nullopt;
    }
    Entry entry = it->second;
    eraseLocked(it);
    return entry;
}

void PendingRequests::Forget(const String& id) {
    std::lock_guard<std::mutex> hold(lock_);
    eraseLocked(entries_.find(id));
}

void PendingRequests::ForgetOwner(const String& owner) {
    if (owner.isEmpty()) {
        return;  // entries without an owner go only when answered or named
    }
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(entries_, [&](const auto& e) { return e.second.owner == owner; });
}

bool PendingRequests::Contains(const String& id) const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.count(id) != 0;
}

int PendingRequests::Size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(entries_.size());
}
