/*
 * Scores resources so that priority outweighs show: priority 1 while offline gives 1100, above
 * priority 0 while chatting at 900.
 */
#include "data/ContactResource.h"

#include <tuple>

#include "data/ContactValues.h"

int64_t RankScore(const ContactResource& r) {
    return static_cast<int64_t>(r.priority) * 1000 + ShowWeight(r.show);
}

bool LessByPriority(const ContactResource& a, const ContactResource& b) {
    return std::make_tuple(RankScore(a), a.time, a.order) <
           std::make_tuple(RankScore(b), b.time, b.order);
}
