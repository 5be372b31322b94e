/*
 * Finds the machine's own IPv4 address in two independent ways: from the route toward a peer, or
 * from the host name through the system resolver. Both write their output only on success.
 */
#include "platform/net/SourceAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool SourceAddressToward(uint32_t address, uint16_t port, uint32_t* source) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    sockaddr_in own{};
    socklen_t length = sizeof own;
    // Connecting a datagram socket only picks the route and its source.
    bool found = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                 getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) == 0 &&
                 own.sin_addr.s_addr != htonl(INADDR_ANY);
    close(fd);
    if (found) {
        *source = ntohl(own.sin_addr.s_addr);
    }
    return found;
}

bool HostNameAddress(uint32_t* address) {
    char name[256] = {};
    // The last byte is held back from gethostname, so a name that fills the buffer still ends in a
    // zero.
    if (gethostname(name, sizeof name - 1) != 0) {
        return false;
    }
    addrinfo hints{};
    // Limits the results to IPv4, which is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    *address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}
