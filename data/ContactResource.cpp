#include "data/ContactResource.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "data/ContactValues.h"

namespace {

// Widened so that a priority far outside the protocol's range cannot overflow.
int64_t Score(const ContactResource& r) {
    return static_cast<int64_t>(r.priority) * 1000 + ShowWeight(r.show);
}

}  // namespace

bool LessByPriority(const ContactResource& a, const ContactResource& b) {
    return std::make_tuple(Score(a), a.time, a.order) < std::make_tuple(Score(b), b.time, b.order);
}

std::optional<ContactResource> BestResource(const std::map<String, ContactResource>& resources) {
    std::vector<ContactResource> ranked;
    ranked.reserve(resources.size());
    for (const auto& [jid, resource] : resources) {
        ranked.push_back(resource);
        ranked.back().order = static_cast<int32_t>(ranked.size() - 1);
    }
    if (ranked.empty()) {
        return std::nullopt;
    }
    return *std::max_element(ranked.begin(), ranked.end(), LessByPriority);
}
