#pragma once

// Just enough client-to-server XMPP, spoken by hand over an XmppSocket, for
// the integration tests of the sockets: open a stream, STARTTLS, SASL PLAIN
// and resource binding, and a read that waits for a marker. Every wait is
// bounded: a watchdog aborts the socket when the server stays silent.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "net/XmppSocket.h"

inline constexpr int kServerWaitMs = 20000;

// Aborts the socket unless it is stopped within kServerWaitMs.
class Watchdog {
  public:
    explicit Watchdog(XmppSocket& socket);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex lock_;
    std::condition_variable stopped_;
    bool done_ = false;  // guarded by lock_
    std::thread thread_;
};

int WriteText(XmppSocket& socket, const std::string& text);
// Reads until marker has arrived: everything read, or what came before the
// stream failed (then without marker).
std::string ReadUntil(XmppSocket& socket, const std::string& marker);
// Reads until done(everything read so far) holds, or the stream fails.
std::string ReadUntilDone(XmppSocket& socket, const std::function<bool(const std::string&)>& done);

// The stream header to localhost; the server's features as the result.
std::string OpenStream(XmppSocket& socket);
// <starttls/>, <proceed/>, the handshake and a fresh stream: true when all
// worked and the new features no longer offer STARTTLS.
bool StartTlsByHand(XmppSocket& socket);
// SASL PLAIN for user@localhost, a fresh stream and a bound resource: the
// full JID, or "" on failure.
std::string LoginPlain(XmppSocket& socket, const std::string& user, const std::string& password,
                       const std::string& resource);
// Sends an iq and reads until its answer: the answer's text ("" when none).
std::string Exchange(XmppSocket& socket, const std::string& iq, const std::string& id);
