// The data connection's STUN probe and SRV lookup: the connection is brought
// up first, then the work goes to the STUN and DNS code.
#include "net/DnsSrvResolver.h"
#include "net/StunProbe.h"
#include "net/ZConnection.h"

int ZConnection::ProbeSTUN(const NetworkGuid& network, Buffer* host, Buffer* port, int* level,
                           int* latency) {
    if (host == nullptr || port == nullptr || level == nullptr || latency == nullptr) {
        Log("ZConnection::ProbeSTUN() Invalid parameters!\n");
        return -1;
    }
    if (Start(network) != 0) {
        Log("ZConnection::ProbeSTUN() cannot start, uid = %d\n", static_cast<int>(network.data1));
        return -1;
    }
    return ::ProbeSTUN(this, host, port, level, latency);
}

int ZConnection::ResolvSRV(Buffer* name, Buffer* host, Buffer* port) {
    if (name == nullptr || host == nullptr || port == nullptr) {
        return -1;
    }
    Log("ZConnection::ResolvSRV() Translated name = %s\n", name->c_str());
    return ::ResolvSRV(this, *name, host, port);
}
