#pragma once

#include <cstdint>

#include "foundation/String.h"

// The presence of one resource of a contact.
struct ContactResource {
    String jid;  // full JID of the resource
    int32_t show = 0;
    String status;
    int32_t time = 0;  // seconds when the presence arrived
    int32_t priority = 0;
    bool voice = false;
    bool video = false;
    int32_t order = 0;  // position in the contact's resource map, set when ranking
};

// The first key of the ranking: priority x 1000 + show weight, widened so
// that a priority far outside the protocol's range cannot overflow.
int64_t RankScore(const ContactResource& r);

// Strict weak order of resources, true when a ranks below b: by RankScore,
// then arrival time, then order, smaller first.
bool LessByPriority(const ContactResource& a, const ContactResource& b);
