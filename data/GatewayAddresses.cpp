#include "data/GatewayAddresses.h"

#include "data/ContactValues.h"
#include "foundation/Jid.h"
#include "foundation/StringUtil.h"
#include "net/Endpoints.h"

namespace {

const char* const ServiceResource = "/Morvellink";

String Endpoint(const char* name) {
    return Endpoints::Get(name).toLowerCase();
}

// A service domain with a fixed label in front ("conference." + the calling
// service's domain); empty while the domain is unset.
String Under(const char* label, const char* name) {
    String domain = Endpoint(name);
    return domain.isEmpty() ? String() : String(label) + domain;
}

// The JID before its first '/', lower-cased.
String Bare(const String& jid) {
    return BareJid(jid).toLowerCase();
}

// The host a bare JID lives on: its domain, or the JID itself for a
// service's own address without a node.
String HostOf(const String& bare) {
    return bare.indexOf("@") < 0 ? bare : JidDomain(bare);
}

// Whole labels only: "x@evilcall.example" is not under "call.example".
bool AtOrBelow(const String& host, const String& domain) {
    return !domain.isEmpty() && (host == domain || host.endsWith("." + domain));
}

bool Same(const String& host, const String& configured) {
    return !configured.isEmpty() && host == configured;
}

}  // namespace

String ImGateway::jid() const {
    return Endpoint(hostKey);
}

bool ImGateway::isActive(const Settings& values) const {
    return values.*enable && !(values.*username).isEmpty();
}

const std::array<ImGateway, 4>& ImGateways() {
    static const std::array<ImGateway, 4> gateways = {{
        {"aim", "AimGatewayHost", KindAim, &Settings::aimEnable, &Settings::aimUsername,
         &Settings::aimPassword},
        {"icq", "IcqGatewayHost", KindIcq, &Settings::icqEnable, &Settings::icqUsername,
         &Settings::icqPassword},
        {"msn", "MsnGatewayHost", KindMsn, &Settings::msnEnable, &Settings::msnUsername,
         &Settings::msnPassword},
        {"yahoo", "YahooGatewayHost", KindYahoo, &Settings::yahooEnable, &Settings::yahooUsername,
         &Settings::yahooPassword},
    }};
    return gateways;
}

const ImGateway* FindImGateway(const String& name) {
    for (const ImGateway& gateway : ImGateways()) {
        if (name == String(gateway.name)) {
            return &gateway;
        }
    }
    return nullptr;
}

String NativeJid(const String& jid) {
    String bare = Bare(jid);
    if (!AtOrBelow(HostOf(bare), Endpoint("ServiceDomain"))) {
        return jid;
    }
    if (bare.indexOf("@") < 0) {
        return bare;
    }
    String node = JidNode(bare);
    String domain = JidDomain(bare);
    String gizmo = Endpoint("GizmoServerHost");
    if (!gizmo.isEmpty() && node.endsWith("%" + gizmo)) {
        String user = JidNode(ReplaceAll(node, "%", "@"));
        String chat = Endpoint("GizmoDomain");
        return chat.isEmpty() ? bare : user + "@" + chat;
    }
    if (Same(domain, Under("conference.", "ServiceDomain")) && node.indexOf("%") >= 0) {
        String room = ReplaceAll(node, "%", "@");
        return JidNode(room) + "@" + JidDomain(room);
    }
    return bare;
}

String ServiceJid(const String& jid, int kind) {
    String bare = Bare(jid);
    String node = JidNode(bare);
    String domain = JidDomain(bare);
    String service = Endpoint("ServiceDomain");
    if (bare.indexOf("@") >= 0 && !service.isEmpty()) {
        if (Same(domain, Under("msn.", "ProductDomain"))) {
            return node + "@msn." + service + ServiceResource;
        }
        if (Same(domain, Endpoint("GizmoDomain")) && !Endpoint("GizmoServerHost").isEmpty()) {
            return node + "%" + Endpoint("GizmoServerHost") + "@" + service + ServiceResource;
        }
        if (kind == KindConference) {
            return node + "%" + domain + "@conference." + service + ServiceResource;
        }
    }
    return jid;
}

bool CallGoesThroughService(const String& jid, int kind) {
    return kind == KindConference ||
           AtOrBelow(HostOf(Bare(ServiceJid(jid, kind))), Endpoint("ServiceDomain"));
}

String GatewayOfJid(const String& jid) {
    String host = HostOf(Bare(jid));
    for (const ImGateway& gateway : ImGateways()) {
        if (Same(host, gateway.jid())) {
            return gateway.jid();
        }
    }
    return String();
}
