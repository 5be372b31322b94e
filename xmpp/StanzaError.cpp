#include "xmpp/StanzaError.h"

#include "foundation/XmlView.h"

namespace {

// The conditions of the legacy error codes (XEP-0086).
struct LegacyCode {
    const char* code;
    const char* condition;
};
constexpr LegacyCode LegacyCodes[] = {
    {"302", "redirect"},
    {"400", "bad-request"},
    {"401", "not-authorized"},
    {"402", "payment-required"},
    {"403", "forbidden"},
    {"404", "item-not-found"},
    {"405", "not-allowed"},
    {"406", "not-acceptable"},
    {"407", "registration-required"},
    {"408", "remote-server-timeout"},
    {"409", "conflict"},
    {"500", "internal-server-error"},
    {"501", "feature-not-implemented"},
    {"502", "service-unavailable"},
    {"503", "service-unavailable"},
    {"504", "remote-server-timeout"},
    {"510", "service-unavailable"},
};

}  // namespace

String StanzaErrorCondition(XmlView error) {
    XmlView child;
    error.ResetChildCursor();
    while (error.NextChild(child)) {
        if (child.Attribute("xmlns") == String(kStanzasNamespace) &&
            !(child.Name() == String("text"))) {
            return child.Name();
        }
    }
    const String code = error.Attribute("code");
    for (const LegacyCode& legacy : LegacyCodes) {
        if (code == String(legacy.code)) {
            return String(legacy.condition);
        }
    }
    return String();
}
