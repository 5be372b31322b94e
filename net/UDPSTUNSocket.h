#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Buffer.h"
#include "net/StunDatagramSocket.h"
#include "net/StunMessage.h"

class ZConnection;

// The call engine's media socket. On creation it asks the STUN server how it
// is seen from outside (the mapped address) and checks that the server's
// alternate address answers too; it can allocate a relayed address on the
// relay server and reports its addresses as text for the call's candidates.
//
// An answer counts only when it is the success answer to the request sent
// (its type and transaction id) and comes from the address the request went
// to, so no other sender can plant a mapped or relayed address.
//
// The servers are the data connection's (stunHost, stunPort, turnHost,
// turnPort, as the main form chose them), and every datagram counts in its
// wire pair.
//
// One thread reads while another writes; the rest belongs to the call session.
class UDPSTUNSocket {
  public:
    // Whether the constructor asks the STUN server at once or leaves that to
    // Bind, on a thread that may wait for the answers.
    enum class Binding { kNow, kLater };

    // Brings the data connection up when it is not (a null connection: a
    // private one, with no servers) and makes the socket; with kNow it also
    // binds (see Bind). state then says how far it got.
    explicit UDPSTUNSocket(ZConnection* connection, Binding binding = Binding::kNow);
    ~UDPSTUNSocket();
    UDPSTUNSocket(const UDPSTUNSocket&) = delete;
    UDPSTUNSocket& operator=(const UDPSTUNSocket&) = delete;

    // Resolves the STUN server and binds (see STUNBind), then learns the
    // local address; a socket that did not open stays as it is. Waits up to
    // seconds for a silent server, or until Abort.
    void Bind();
    // 1 when the server gave the mapped and the alternate address and the
    // alternate address answered too; else 0.
    int STUNBind();
    // Allocates a relayed address on the relay server: 1 with relayAddress
    // set, else 0.
    int ConnectTURN();

    // One datagram from anyone into buffer (at most its capacity, no zero
    // byte added), the sender into lastSource: its length, 0 when nothing
    // came within timeoutUs, -1 on a null Buffer or an error.
    int Read(Buffer* buffer);
    // The Buffer's content as one datagram to peer: the count sent, or -1.
    int Write(const Buffer* buffer);
    // One datagram to the destination it names: the count sent, or -1. Two
    // threads that share the socket send this way, since a SetPeer of one
    // could otherwise land between the other's SetPeer and Write.
    int WriteTo(const Ipv4Endpoint& to, const uint8_t* data, int count) {
        return sock.SendTo(to, data, count);
    }
    // peer = the dotted address and decimal port (no name look-up); false,
    // peer unchanged, when either is not such a text.
    bool SetPeer(const Buffer& ip, const Buffer& port);
    // The dotted address and decimal port as an endpoint (no name look-up);
    // false when either is not such a text.
    static bool ParseEndpoint(const Buffer& ip, const Buffer& port, Ipv4Endpoint* out);
    int SetOption(int level, int option, int value);
    // A media socket: a send buffer of sendBuffer bytes (the system's floor
    // applies) and the type-of-service byte of voice (0xE0); a refusal of
    // either leaves the socket as it was.
    void SetMediaOptions(int sendBuffer);
    void Close() { sock.Close(); }
    // Wakes the reading thread from its wait for good (any thread).
    void Abort() { sock.Abort(); }

    // Addresses as "%d.%d.%d.%d" and "%d" (FormatStunAddress). The local
    // pair is the interface address with the mapped port, as announced to
    // the peer.
    void GetRelayAddr(Buffer* ip, Buffer* port) const;
    void GetMappedAddr(Buffer* ip, Buffer* port) const;
    void GetSourceAddr(Buffer* ip, Buffer* port) const;
    void GetLocalAddr(Buffer* ip, Buffer* port) const;

    // 0 unusable, 1 socket made and STUN server resolved, 2 bound and local
    // address known.
    int state = 0;
    StunDatagramSocket sock;
    Ipv4Endpoint stunServer{};
    Ipv4Endpoint changedAddress{};
    Ipv4Endpoint turnServer{};
    Ipv4Endpoint relayAddress{};
    Ipv4Endpoint lastSource{};
    Ipv4Endpoint peer{};
    Ipv4Endpoint mappedAddress{};
    Ipv4Endpoint localAddress{};
    // Read time-out in microseconds; 0 or less waits without limit.
    int32_t timeoutUs = 3000000;
    // The data connection whose servers are asked and whose wire pair counts
    // every datagram.
    ZConnection* connection = nullptr;

  private:
    // Sends request to server and waits up to timeoutUs for its answer from
    // there, passing over every other datagram: the answer's length, 0 when
    // none came in time, -1 when the send failed.
    int Exchange(const STUNMessage& request, const Ipv4Endpoint& server, STUNMessage* answer);

    std::unique_ptr<ZConnection> ownConnection_;  // when none was given
};
