/*
 * Turns a server-list page into host and port pairs. The fetch hands the page to the reader only
 * when the request succeeded. The reader strips the tags first, so markup inside a list does not
 * become part of an entry, and then walks the entries behind each mark. Nothing is kept between
 * calls.
 */
#include "app/ServerAddresses.h"

#include <algorithm>
#include <cstdint>

#include "foundation/Jid.h"
#include "net/HttpRequest.h"

namespace {

// One pass is enough: the text before the first '<' holds no '<', so each
// removal leaves nothing for the next search to find earlier.
String WithoutTags(const String& text) {
    String out;
    int from = 0;
    while (from < text.length()) {
        const int open = text.indexOf("<", from);
        const int close = open < 0 ? -1 : text.indexOf(">", open + 1);
        // A '<' with no '>' after it is plain text: "1 < 2" comes out whole.
        if (close < 0) {
            out += text.substring(from);
            break;
        }
        out += text.substring(from, open);
        from = close + 1;
    }
    return out;
}

// Exactly the decimal form of a port, 1 to 65535: no sign, blank or leading
// zero.
bool IsPortText(const String& port) {
    if (port.isEmpty() || port.length() > 5 || port.charAt(0) == '0') {
        return false;
    }
    // At most five digits reach this loop, so value stays within 99999 and cannot overflow; 65536
    // to 99999 fail the last test.
    std::int64_t value = 0;
    for (int i = 0; i < port.length(); ++i) {
        const String::Unit unit = port.charAt(i);
        if (unit < '0' || unit > '9') {
            return false;
        }
        value = value * 10 + (unit - '0');
    }
    return value <= 65535;
}

}  // namespace

std::vector<HostPort> ReadServerAddresses(const String& page) {
    const String text = WithoutTags(page);
    const String mark = "addresses:";
    std::vector<HostPort> hosts;
    for (int at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at)) {
        at += mark.length();
        for (int p = at;;) {
            const int space = text.indexOf(" ", p);
            if (space < 0) {
                break;
            }
            const String entry = text.substring(p, space).trim();
            p = space + 1;
            if (entry.isEmpty()) {
                continue;
            }
            const int colon = entry.indexOf(":");
            HostPort host{colon < 0 ? entry : entry.substring(0, colon),
                          colon < 0 ? String("443") : entry.substring(colon + 1)};
            if (!IsIpAddress(host.host) || !IsPortText(host.port)) {
                break;
            }
            // Only the host is compared, so the first port listed for it wins.
            const bool taken = std::any_of(hosts.begin(), hosts.end(),
                                           [&](const HostPort& h) { return h.host == host.host; });
            if (!taken) {
                hosts.push_back(host);
            }
        }
    }
    return hosts;
}

int FetchServerAddresses(HttpRequest& request, const String& url, std::vector<HostPort>& hosts) {
    hosts.clear();
    request.open(url, String(), "GET");
    request.setTimeout(10000);
    const int result = request.perform();
    if (result != HttpRequest::kOk) {
        // hosts stays empty here, but a page without addresses also leaves it empty, with result
        // 0.
        return result;
    }
    hosts = ReadServerAddresses(request.getResponse());
    return 0;
}
