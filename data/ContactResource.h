#pragma once

#include <cstdint>
#include <map>
#include <optional>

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

// Strict weak order of resources, true when a ranks below b: by priority x
// 1000 + show weight, then arrival time, then order, smaller first.
bool LessByPriority(const ContactResource& a, const ContactResource& b);

// The best of a contact's resources (a map keyed by full JID): the highest by
// LessByPriority, with order set to its position in the map; none when the
// map is empty.
std::optional<ContactResource> BestResource(const std::map<String, ContactResource>& resources);
