/*
 * Converts between dotted text, host names and IPv4 numbers in host byte order. ResolveIpv4 tries
 * ParseIpv4 first, so a dotted address never reaches the system resolver. The functions share no
 * state.
 */
#include "platform/net/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

bool Resolver::ParseIpv4(const std::string& text, uint32_t* address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return false;
    }
    *address = ntohl(parsed.s_addr);
    return true;
}

std::string Resolver::FormatIpv4(uint32_t address) {
    in_addr value{};
    value.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

bool Resolver::ResolveIpv4(const std::string& host, uint32_t* address, std::string* reason) {
    if (ParseIpv4(host, address)) {
        return true;
    }
    // getaddrinfo reads up to the first zero byte, so a name with one inside would be looked up
    // cut short.
    if (host.empty() || host.find('\0') != std::string::npos) {
        *reason = "no host name";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Fixing the socket type and protocol keeps the resolver from listing the same address once
    // for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        *reason = gai_strerror(rc);
        return false;
    }
    bool ok = false;
    for (addrinfo* item = found; item != nullptr; item = item->ai_next) {
        if (item->ai_family == AF_INET) {
            *address = ntohl(reinterpret_cast<sockaddr_in*>(item->ai_addr)->sin_addr.s_addr);
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    if (!ok) {
        *reason = "no IPv4 address";
    }
    return ok;
}
