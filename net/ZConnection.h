#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Buffer.h"
#include "foundation/Mutex.h"
#include "foundation/NetworkGuid.h"

class RemoteLog;

// What ZConnection needs of the machine's data bearer: bring up a connection
// to a destination network and drop it again. The platform's bearer serves
// unless a test puts a fake in its place.
class DataBearer {
  public:
    virtual ~DataBearer() = default;
    // A handle (> 0) of the connection, or 0 with the reason in *reason.
    virtual int64_t Establish(const NetworkGuid& destination, std::string* reason) = 0;
    virtual void Release(int64_t handle) = 0;
};

// The bearer every ZConnection::Start uses from now on; null restores the
// platform's. The caller keeps ownership and keeps it alive while in use.
void SetDataBearer(DataBearer* bearer);

// The one owner of the data connection: brings it up on a destination
// network, holds the STUN and TURN server endpoints of the call engine, owns
// the remote log and keeps the traffic counters that every socket adds to.
// Every network user first calls EnsureDataConnection.
//
// Threads: Start may be called from any thread (serialised by startLock);
// counters are atomic and may be changed by any thread; the endpoint Buffers
// are read and written under RelayServerLock().
class ZConnection {
  public:
    // A non-zero remoteLogFlag makes the remote log (sent to the collector
    // set by SetRemoteLogCollector); without it no diagnostic line is made.
    explicit ZConnection(int remoteLogFlag);
    ~ZConnection();
    ZConnection(const ZConnection&) = delete;
    ZConnection& operator=(const ZConnection&) = delete;

    // Brings up a connection to network, dropping a previous one first:
    // 0, or -1 when the bearer cannot. Restarts the since-start counters and
    // reopens the remote log's socket.
    int Start(const NetworkGuid& network);
    // Marks the connection as not up; the next Start drops its handle.
    void Invalidate();
    // Start on the Internet destination unless the connection is up: 0, or -1.
    int StartIfDown();

    // The connection a socket counts against: given, or, when that is null, a
    // private one made into *own (with the user's remote-log choice).
    static ZConnection* ForSocket(ZConnection* given, std::unique_ptr<ZConnection>* own);

    // Measures a STUN or relay server (20 pings); built with the STUN socket.
    int ProbeSTUN(const NetworkGuid& network, Buffer* host, Buffer* port, int* level, int* latency);
    // Looks up an SRV record with the program's own DNS client; built with the
    // SRV resolver.
    int ResolvSRV(Buffer* name, Buffer* host, Buffer* port);

    // Writes one diagnostic line (printf style) to the remote log; without a
    // remote log nothing is formatted. Never pass a password, token or
    // credential.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    RemoteLog* remoteLog() const { return remoteLog_.get(); }

    // Traffic accounting. A TCP send or receive counts on the wire pair, or
    // with TLS on the payload pair while the wire pair becomes -1 (unknown).
    void CountTcpSent(int n, bool tls);
    void CountTcpReceived(int n, bool tls);
    void CountWireSent(int n);
    void CountWireReceived(int n);
    void CountPayloadSent(int n);
    void CountPayloadReceived(int n);

    // 1 while a connection is believed to be up.
    std::atomic<uint32_t> established{0};
    Buffer stunHost;  // RelayServerLock()
    Buffer stunPort;  // RelayServerLock()
    Buffer turnHost;  // RelayServerLock()
    Buffer turnPort;  // RelayServerLock()
    // How long a STUN or relay exchange waits for each answer; a test of
    // silent servers shortens it.
    std::atomic<int32_t> stunAnswerWaitMs{2000};
    // How long each of a DNS look-up's attempts waits for a usable reply; a
    // test of a name without the record shortens it.
    std::atomic<int32_t> dnsAttemptWaitMs{3000};

    std::atomic<int32_t> rxWireSinceStart{0};
    std::atomic<int32_t> rxWireSinceReset{0};
    std::atomic<int32_t> rxPayloadSinceStart{0};
    std::atomic<int32_t> rxPayloadSinceReset{0};
    std::atomic<int32_t> txWireSinceStart{0};
    std::atomic<int32_t> txWireSinceReset{0};
    std::atomic<int32_t> txPayloadSinceStart{0};
    std::atomic<int32_t> txPayloadSinceReset{0};

    // The Internet destination.
    const NetworkGuid defaultNetwork;

  private:
    std::unique_ptr<RemoteLog> remoteLog_;
    int64_t connection_ = 0;  // guarded by startLock_; 0 when none is held
    Mutex startLock_;         // held for the whole of Start
};

// The one lock over the relay servers: the four server texts of every
// ZConnection and the cached STUN and TURN lists, shared by the probing
// thread, the connectivity test and call set-up. It is held only to copy or
// replace them, never across a measurement, so the GUI thread never waits
// on a probe.
Mutex& RelayServerLock();

// The program's one ZConnection, made by CreateZConnection; null before.
// Set once under the creation lock and read by any thread, so the pointer
// itself is atomic.
class ZConnectionSlot {
  public:
    ZConnection* operator->() const { return connection_.load(); }
    operator ZConnection*() const { return connection_.load(); }
    ZConnectionSlot& operator=(ZConnection* connection) {
        connection_.store(connection);
        return *this;
    }

  private:
    std::atomic<ZConnection*> connection_{nullptr};
};
extern ZConnectionSlot TheZConnection;
// Set once at start-up from the settings: ZConnections made afterwards keep
// a remote log.
extern std::atomic<uint8_t> RemoteLogEnabled;
// When set, the next EnsureDataConnection checks the bearer again even though
// the connection is believed up; set after a failed check and by the main form.
extern std::atomic<uint8_t> ConnectionRecheck;

// The destination network the connectivity check brings up (the main form's
// choice); the Internet destination until set. Any thread.
void SetCurrentNetwork(const NetworkGuid& network);
NetworkGuid CurrentNetwork();

// Where remote-log lines go (an empty host: the configured RemoteLogHost;
// "514" unless set); applies to ZConnections made afterwards.
void SetRemoteLogCollector(const std::string& host, const std::string& port);

// Makes TheZConnection (with RemoteLogEnabled) when it is null, with the
// default STUN and relay servers. 0.
int CreateZConnection();
// Runs TheZConnection->Start(CurrentNetwork()): 0, or -1 when it failed.
int RunConnectivityTest();
// The check before every socket or request: brings the data connection up
// when it is not (or when ConnectionRecheck asks). 0 when it is up, -1 when
// not (ConnectionRecheck then stays set, so the next user tries again).
int EnsureDataConnection();

// The since-reset counters of TheZConnection; 0 while there is none.
int32_t WireBytesReceived();
int32_t WireBytesSent();
int32_t PayloadBytesReceived();
int32_t PayloadBytesSent();
// Adds bytes sent and received to TheZConnection's wire counters (nothing
// while there is none); the HTTP client's hook HttpCountWireBytes takes it.
void CountWireTraffic(int sent, int received);
// Zeroes the since-reset counters (the user's reset); nothing without
// TheZConnection.
void ResetTrafficCounters();
// Sets RemoteLogEnabled to 1 for a non-zero value, else 0; returns value.
int SetRemoteLogEnabled(int value);
// The start-up's one reading of the user's remote-log switch: on, the
// connections made afterwards send their diagnostic lines to the collector
// the endpoints name (RemoteLogHost, RemoteLogPort; port 514 when unnamed).
void StartRemoteLog(bool on);
