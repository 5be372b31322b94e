#include "xmpp/XmppVocabulary.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

#include "foundation/GuiThread.h"
#include "foundation/Jid.h"
#include "foundation/StringUtil.h"
#include "net/Endpoints.h"
#include "xmpp/XmppSession.h"

namespace {

struct Word {
    const char* text;
    int32_t value;
};

// The tables list the words in the order the parsers test them.
constexpr Word kSubscriptions[] = {{"both", Subscription::Both},
                                   {"to", Subscription::To},
                                   {"from", Subscription::From},
                                   {"remove", Subscription::Remove}};
constexpr Word kAffiliations[] = {{"owner", Affiliation::Owner},
                                  {"admin", Affiliation::Admin},
                                  {"member", Affiliation::Member},
                                  {"outcast", Affiliation::Outcast}};
constexpr Word kRoles[] = {
    {"moderator", Role::Moderator}, {"participant", Role::Participant}, {"visitor", Role::Visitor}};
constexpr Word kShows[] = {
    {"away", Show::Away}, {"chat", Show::Chat}, {"dnd", Show::Dnd}, {"xa", Show::Xa}};

template <size_t N>
int32_t ValueOf(const Word (&words)[N], const String& text, int32_t fallback) {
    for (const Word& w : words) {
        if (text == String(w.text)) {
            return w.value;
        }
    }
    return fallback;
}

template <size_t N>
String TextOf(const Word (&words)[N], int32_t value, const char* fallback) {
    for (const Word& w : words) {
        if (w.value == value) {
            return String(w.text);
        }
    }
    return String(fallback);
}

// The service names read here. Their values are kept per thread and got
// again from Endpoints whenever its generation has moved (a load, Reload or
// Set), so that a roster of thousands of JIDs does not take the endpoints'
// lock several times for each.
constexpr const char* kServiceNames[] = {
    "MsnGatewayHost",   "IcqGatewayHost",      "YahooGatewayHost", "AimGatewayHost", "GizmoDomain",
    "GoogleMailDomain", "GoogleMailAltDomain", "ServiceDomain",    "ProductDomain"};
constexpr size_t kServiceCount = std::size(kServiceNames);

const String& ServiceValue(const char* name) {
    struct Values {
        uint64_t generation = 0;  // 0: not read yet (Endpoints starts at 1)
        std::array<String, kServiceCount> values;
    };
    thread_local Values cache;
    const uint64_t now = Endpoints::Generation();
    if (cache.generation != now) {
        for (size_t i = 0; i < kServiceCount; ++i) {
            cache.values[i] = Endpoints::Get(kServiceNames[i]);
        }
        cache.generation = now;
    }
    for (size_t i = 0; i < kServiceCount; ++i) {
        if (std::strcmp(kServiceNames[i], name) == 0) {
            return cache.values[i];
        }
    }
    std::abort();  // a name missing from kServiceNames
}

// A configured service name; an unset one matches nothing, so that a missing
// line in the configuration cannot make every JID belong to that service.
struct Service {
    explicit Service(const char* name) : value(ServiceValue(name)) {}
    bool Is(const String& text) const { return !value.isEmpty() && text == value; }
    bool EndOf(const String& text) const { return !value.isEmpty() && text.endsWith(value); }
    bool StartOf(const String& text) const { return !value.isEmpty() && text.startsWith(value); }
    const String& value;
};

std::mutex& QueryLock() {
    static std::mutex lock;
    return lock;
}

std::function<bool(const String&)>& BookmarkQuery() {
    static std::function<bool(const String&)> query;  // guarded by QueryLock()
    return query;
}

bool IsBookmarkedRoom(const String& bareJid) {
    std::function<bool(const String&)> query;
    {
        std::lock_guard<std::mutex> hold(QueryLock());
        query = BookmarkQuery();
    }
    return query && query(bareJid);
}

}  // namespace

int32_t ParseSubscription(const String& text) {
    return ValueOf(kSubscriptions, text, Subscription::None);
}

int32_t ParseAffiliation(const String& text) {
    return ValueOf(kAffiliations, text, Affiliation::None);
}

int32_t ParseRole(const String& text) {
    return ValueOf(kRoles, text, Role::None);
}

int32_t ParseShow(const String& text) {
    return ValueOf(kShows, text, Show::Available);
}

String SubscriptionText(int32_t value) {
    return TextOf(kSubscriptions, value, "none");
}

String AffiliationText(int32_t value) {
    return TextOf(kAffiliations, value, "none");
}

String RoleText(int32_t value) {
    return TextOf(kRoles, value, "none");
}

String ShowText(int32_t value) {
    return TextOf(kShows, value, "");
}

String DisplayId(const String& jid) {
    int at = jid.indexOf("@");
    if (at < 0) {
        return jid;
    }
    String node = jid.substring(0, at);
    String domain = jid.substring(at + 1);
    Service product("ProductDomain");
    if (Service("GoogleMailDomain").Is(domain) || Service("GoogleMailAltDomain").Is(domain) ||
        Service("GizmoDomain").EndOf(domain) || product.Is(domain)) {
        return node;
    }
    if (Service("ServiceDomain").EndOf(domain) || product.EndOf(domain)) {
        return node.indexOf("%") >= 0 ? ReplaceAll(node, "%", "@") : ReplaceAll(node, "_at_", "@");
    }
    return jid;
}

int32_t JidKind(const String& jid) {
    String bare = NormalizeJid(jid);
    String domain = JidDomain(bare);
    String node = JidNode(bare);
    if (jid.indexOf("/zelvorant") >= 0) {
        return ContactKind::Mobile;
    }
    if (IsBookmarkedRoom(bare)) {
        return ContactKind::Conference;
    }
    static constexpr struct {
        const char* prefix;
        const char* host;
        int32_t kind;
    } kGateways[] = {{"msn", "MsnGatewayHost", ContactKind::MSN},
                     {"icq", "IcqGatewayHost", ContactKind::ICQ},
                     {"yahoo", "YahooGatewayHost", ContactKind::Yahoo},
                     {"aim", "AimGatewayHost", ContactKind::AIM}};
    for (const auto& g : kGateways) {
        if (domain.startsWith(g.prefix) || Service(g.host).Is(bare)) {
            return g.kind;
        }
    }
    if (Service("GizmoDomain").EndOf(domain)) {
        return ContactKind::Gizmo;
    }
    if (Service("GoogleMailDomain").StartOf(domain) ||
        Service("GoogleMailAltDomain").StartOf(domain) || jid.indexOf("/Talk.") >= 0) {
        return ContactKind::GTalk;
    }
    if (Service("ServiceDomain").EndOf(domain)) {
        return IsPhoneNumber(node) ? ContactKind::Phone : ContactKind::SIP;
    }
    return ContactKind::Jabber;
}

void SetBookmarkedRoomQuery(std::function<bool(const String& bareJid)> query) {
    AssertGuiThread();
    std::lock_guard<std::mutex> hold(QueryLock());
    BookmarkQuery() = std::move(query);
}

String StanzaErrorCondition(int condition) {
    static constexpr const char* kConditions[] = {
        "feature-not-implemented", "not-allowed", "not-authorized",        "bad-request",
        "internal-server-error",   "forbidden",   "remote-server-timeout", "not-acceptable",
        "item-not-found"};
    bool known = condition >= 1 && condition <= 9;
    return String(known ? kConditions[condition - 1] : "forbidden");
}
