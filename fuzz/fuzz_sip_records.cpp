// links: data
// Feeds arbitrary bytes as a calling-service reply listing SIP accounts, dial
// plans or provider names: every record read must keep the fields its line
// had, and a plan whose texts fit a field must come back unchanged from the
// text the device sends.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/SipRecordText.h"

namespace {

bool SamePlan(const DialPlan& a, const DialPlan& b) {
    return a.number == b.number && a.pattern == b.pattern && a.provider == b.provider &&
           a.enabled == b.enabled && a.extraNumber == b.extraNumber && a.extraText == b.extraText &&
           a.id == b.id && a.optionFlag == b.optionFlag;
}

// A field read from a line never holds the separators of fields and lines.
bool OneField(const String& text) {
    return text.indexOf(";") < 0 && text.indexOf("\n") < 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    String reply = String::fromUtf8Bytes(std::string(reinterpret_cast<const char*>(data), size));
    for (const SipAccount& account : SipAccountsFromReply(reply)) {
        if (!OneField(account.userName) || !OneField(account.statusDetail)) {
            abort();
        }
        SipAccountText(account);
    }
    for (const DialPlan& plan : DialPlansFromReply(reply)) {
        std::vector<DialPlan> again = DialPlansFromReply(DialPlanText(plan));
        if (again.size() != 1 || !SamePlan(again[0], plan)) {
            abort();
        }
    }
    for (const String& name : ProviderNamesFromReply(reply)) {
        if (!OneField(name)) {
            abort();
        }
    }
    ReplyListsSipServer(reply, "proxy.example");
    NewRecordId(reply);
    return 0;
}
