#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>

#include "foundation/Buffer.h"
#include "foundation/Mutex.h"

class UDPSocket;
class ZConnection;

// Sends diagnostic lines to a log collector, one UDP datagram per line in the
// form "<priority> [tag] text". Lines written before Open has found the
// collector are dropped, and so is a line whose send fails.
//
// Threads: any thread may write; mutex serialises the formatting and the send
// and guards the socket, which Open replaces.
class RemoteLog {
  public:
    // The area a message is formatted into and the longest datagram; longer
    // messages and lines are cut to fit.
    static constexpr int kTextSize = 2000;
    static constexpr int kLineSize = 2000;

    RemoteLog(ZConnection* owner, int priority, const Buffer& tag, const Buffer& host,
              const Buffer& port);
    ~RemoteLog();
    RemoteLog(const RemoteLog&) = delete;
    RemoteLog& operator=(const RemoteLog&) = delete;

    // (Re)makes the socket to the collector, its traffic counted against
    // owner (which a non-null argument replaces). Without a usable socket
    // lines are dropped.
    void Open(ZConnection* owner);
    // Sends the message in text as one line; nothing without a socket.
    // The caller holds mutex.
    void Send();
    // Formats one message into text and sends it, under mutex.
    void Write(const char* format, va_list args);
    bool HasSocket();

    ZConnection* owner;
    Buffer tag;
    Buffer host;
    Buffer port;
    Buffer line;  // guarded by mutex
    Mutex mutex;
    int32_t priority;
    char text[kTextSize] = {};  // guarded by mutex

  private:
    std::unique_ptr<UDPSocket> socket_;  // guarded by mutex
};
