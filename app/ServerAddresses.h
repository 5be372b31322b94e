#pragma once

#include <vector>

#include "data/ServerCache.h"
#include "foundation/String.h"

class HttpRequest;

// The XMPP servers of a server-list page: after each "addresses:", the
// space-ended entries "a.b.c.d[:port]" (port 443 when missing), tags
// removed; a malformed entry ends its list. Each host is taken once.
std::vector<HostPort> ReadServerAddresses(const String& page);

// Fetches one server-list page with request (10 s to answer) and reads its
// servers into hosts, emptied first. 0, or the request's failure code.
// Any thread; abort the request from another to end it.
int FetchServerAddresses(HttpRequest& request, const String& url, std::vector<HostPort>& hosts);
