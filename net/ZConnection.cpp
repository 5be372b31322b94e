/*
 * Brings up the program's data connection through a replaceable bearer and keeps the traffic
 * counters and remote log that go with it. EnsureDataConnection makes TheZConnection if needed and
 * runs Start through RunConnectivityTest when the connection is down or a recheck is asked for.
 * Start swaps the bearer handle under startLock_ and publishes the outcome in established. The log
 * collector and RemoteLogEnabled are read when a ZConnection is made, so they must be set before
 * that to have an effect on it.
 */
#include "net/ZConnection.h"

#include <cstdarg>
#include <mutex>

#include "net/Endpoints.h"
#include "net/RemoteLog.h"
#include "platform/net/Bearer.h"

namespace {

const char* const kRelayPort = "19222";
constexpr int kRemoteLogPriority = 135;  // local0.debug
const char* const kRemoteLogTag = "vornix-wce";

class PlatformBearer : public DataBearer {
  public:
    // Writes the GUID's fields high byte first, whatever the machine's byte order: a data1 of
    // 0x01020304 becomes 01 02 03 04, followed by data2, data3 and the bytes of data4 as they
    // stand.
    int64_t Establish(const NetworkGuid& destination, std::string* reason) override {
        Bearer::NetworkId id{};
        static_assert(sizeof id == sizeof destination.data1 + sizeof destination.data2 +
                                       sizeof destination.data3 + sizeof destination.data4);
        uint8_t* out = id.data();
        for (int shift = 24; shift >= 0; shift -= 8) {
            *out++ = static_cast<uint8_t>(destination.data1 >> shift);
        }
        *out++ = static_cast<uint8_t>(destination.data2 >> 8);
        *out++ = static_cast<uint8_t>(destination.data2);
        *out++ = static_cast<uint8_t>(destination.data3 >> 8);
        *out++ = static_cast<uint8_t>(destination.data3);
        for (uint8_t byte : destination.data4) {
            *out++ = byte;
        }
        return Bearer::Establish(id, reason);
    }
    void Release(int64_t handle) override { Bearer::Release(handle); }
};

PlatformBearer platformBearer;
std::atomic<DataBearer*> bearerInUse{&platformBearer};

std::mutex configLock;
NetworkGuid currentNetwork;         // guarded by configLock
std::string collectorHost;          // guarded by configLock; empty: the configured one
std::string collectorPort = "514";  // guarded by configLock

std::mutex creationLock;  // makes TheZConnection only once

// Each traffic figure is kept twice: Start zeroes the first counter, ResetTrafficCounters the
// second. The two additions are separate atomic steps, so a reader may see one without the other.
void AddBoth(std::atomic<int32_t>& sinceStart, std::atomic<int32_t>& sinceReset, int n) {
    sinceStart.fetch_add(n);
    sinceReset.fetch_add(n);
}

}  // namespace

ZConnectionSlot TheZConnection;
std::atomic<uint8_t> RemoteLogEnabled{0};
std::atomic<uint8_t> ConnectionRecheck{0};

// A handle is released through the bearer set at that moment, not the one that made it, so change
// bearers only while no ZConnection holds a handle.
void SetDataBearer(DataBearer* bearer) {
    bearerInUse.store(bearer != nullptr ? bearer : &platformBearer);
}

ZConnection::ZConnection(int remoteLogFlag) {
    if (remoteLogFlag != 0) {
        std::string host;
        std::string port;
        {
            std::lock_guard<std::mutex> hold(configLock);
            host = collectorHost;
            port = collectorPort;
        }
        if (host.empty()) {
            host = Endpoints::Get("RemoteLogHost").toUtf8Bytes();
        }
        remoteLog_ = std::make_unique<RemoteLog>(this, kRemoteLogPriority, Buffer(kRemoteLogTag),
                                                 Buffer(host.c_str()), Buffer(port.c_str()));
    }
}

ZConnection::~ZConnection() {
    // The remote log's socket counts against this object; it goes first.
    remoteLog_.reset();
    if (connection_ != 0) {
        bearerInUse.load()->Release(connection_);
    }
}

int ZConnection::Start(const NetworkGuid& network) {
    std::lock_guard<Mutex> serial(startLock_);
    // Cleared first, so other threads do not take the connection for up while its handle is being
    // replaced.
    established.store(0);
    DataBearer* bearer = bearerInUse.load();
    if (connection_ != 0) {
        Log("ZConnection::Start() Previous connection dropped: %lld\n",
            static_cast<long long>(connection_));
        bearer->Release(connection_);
        connection_ = 0;
    }
    std::string reason;
    int64_t handle = bearer->Establish(network, &reason);
    if (handle <= 0) {
        Log("ZConnection::Start() Error = %s\n", reason.c_str());
        return -1;
    }
    connection_ = handle;
    Log("ZConnection::Start() Ok, handler = %lld\n", static_cast<long long>(handle));
    rxWireSinceStart.store(0);
    rxPayloadSinceStart.store(0);
    txWireSinceStart.store(0);
    txPayloadSinceStart.store(0);
    established.store(1);
    // Comes after established is set: the log sends through a UDPSocket, whose constructor calls
    // StartIfDown, and with established still 0 that would enter Start again while startLock_ is
    // held.
    if (remoteLog_ != nullptr) {
        remoteLog_->Open(this);
    }
    return 0;
}

void ZConnection::Invalidate() {
    established.store(0);
}

// Goes to defaultNetwork, whereas RunConnectivityTest uses the network chosen with
// SetCurrentNetwork.
int ZConnection::StartIfDown() {
    return established.load() != 0 ? 0 : Start(defaultNetwork);
}

ZConnection* ZConnection::ForSocket(ZConnection* given, std::unique_ptr<ZConnection>* own) {
    if (given != nullptr) {
        return given;
    }
    // A private connection keeps the user's remote-log choice.
    *own = std::make_unique<ZConnection>(RemoteLogEnabled.load());
    return own->get();
}

void ZConnection::Log(const char* format, ...) {
    if (remoteLog_ == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    remoteLog_->Write(format, args);
    va_end(args);
}

// A TLS send of 100 bytes adds 100 to both payload counters and sets both wire counters to -1,
// since the encrypted size is not known from n; a plain one adds 100 to the wire counters and
// leaves the payload pair alone.
void ZConnection::CountTcpSent(int n, bool tls) {
    if (tls) {
        AddBoth(txPayloadSinceStart, txPayloadSinceReset, n);
        txWireSinceStart.store(-1);
        txWireSinceReset.store(-1);
    } else {
        CountWireSent(n);
    }
}

void ZConnection::CountTcpReceived(int n, bool tls) {
    if (tls) {
        AddBoth(rxPayloadSinceStart, rxPayloadSinceReset, n);
        rxWireSinceStart.store(-1);
        rxWireSinceReset.store(-1);
    } else {
        CountWireReceived(n);
    }
}

void ZConnection::CountWireSent(int n) {
    AddBoth(txWireSinceStart, txWireSinceReset, n);
}

void ZConnection::CountWireReceived(int n) {
    AddBoth(rxWireSinceStart, rxWireSinceReset, n);
}

void ZConnection::CountPayloadSent(int n) {
    AddBoth(txPayloadSinceStart, txPayloadSinceReset, n);
}

void ZConnection::CountPayloadReceived(int n) {
    AddBoth(rxPayloadSinceStart, rxPayloadSinceReset, n);
}

void SetCurrentNetwork(const NetworkGuid& network) {
    std::lock_guard<std::mutex> hold(configLock);
    currentNetwork = network;
}

NetworkGuid CurrentNetwork() {
    std::lock_guard<std::mutex> hold(configLock);
    return currentNetwork;
}

void SetRemoteLogCollector(const std::string& host, const std::string& port) {
    std::lock_guard<std::mutex> hold(configLock);
    collectorHost = host;
    collectorPort = port;
}

// A function-local static is built on first use, in a thread-safe way, so the lock is ready even
// for callers that run during static initialisation.
Mutex& RelayServerLock() {
    static Mutex lock;
    return lock;
}

int CreateZConnection() {
    std::lock_guard<std::mutex> hold(creationLock);
    if (TheZConnection == nullptr) {
        // Filled in completely before it is stored in TheZConnection, so no other thread can see
        // it without its servers; for the same reason the texts are written here without
        // RelayServerLock.
        auto* connection = new ZConnection(RemoteLogEnabled.load());
        connection->stunHost.AssignChars(Endpoints::Get("DefaultStunHost").toUtf8Bytes().c_str());
        connection->stunPort.AssignChars(kRelayPort);
        connection->turnHost.AssignChars(Endpoints::Get("DefaultTurnHost").toUtf8Bytes().c_str());
        connection->turnPort.AssignChars(kRelayPort);
        TheZConnection = connection;
    }
    return 0;
}

int RunConnectivityTest() {
    CreateZConnection();
    // The caller waits for the whole of Start in any case, so it runs here:
    // a helper thread would add nothing but a way to hang when it cannot be
    // made.
    return TheZConnection->Start(CurrentNetwork()) == 0 ? 0 : -1;
}

int EnsureDataConnection() {
    CreateZConnection();
    // A set ConnectionRecheck leads to a full Start even on a live connection, which drops the old
    // handle and brings up a new one.
    if (TheZConnection->established.load() == 0 || ConnectionRecheck.load() != 0) {
        if (RunConnectivityTest() != 0) {
            ConnectionRecheck.store(1);
            TheZConnection->Invalidate();
            return -1;
        }
        ConnectionRecheck.store(0);
    }
    return 0;
}

// Can be -1 as well as a count, once TLS data has made the wire total unknown.
int32_t WireBytesReceived() {
    return TheZConnection == nullptr ? 0 : TheZConnection->rxWireSinceReset.load();
}

int32_t WireBytesSent() {
    return TheZConnection == nullptr ? 0 : TheZConnection->txWireSinceReset.load();
}

int32_t PayloadBytesReceived() {
    return TheZConnection == nullptr ? 0 : TheZConnection->rxPayloadSinceReset.load();
}

int32_t PayloadBytesSent() {
    return TheZConnection == nullptr ? 0 : TheZConnection->txPayloadSinceReset.load();
}

void CountWireTraffic(int sent, int received) {
    if (TheZConnection == nullptr) {
        return;
    }
    if (sent != 0) {
        TheZConnection->CountWireSent(sent);
    }
    if (received != 0) {
        TheZConnection->CountWireReceived(received);
    }
}

// The since-start counters stay as they are; a wire value of -1 goes back to 0 here.
void ResetTrafficCounters() {
    if (TheZConnection == nullptr) {
        return;
    }
    TheZConnection->rxWireSinceReset.store(0);
    TheZConnection->txWireSinceReset.store(0);
    TheZConnection->rxPayloadSinceReset.store(0);
    TheZConnection->txPayloadSinceReset.store(0);
}

int SetRemoteLogEnabled(int value) {
    RemoteLogEnabled.store(value != 0 ? 1 : 0);
    return value;
}

// The collector is set before the flag, so a ZConnection made with the log on already finds the
// new host and port. Switching off leaves the collector as it was.
void StartRemoteLog(bool on) {
    if (on) {
        std::string port = Endpoints::Get("RemoteLogPort").toUtf8Bytes();
        SetRemoteLogCollector(Endpoints::Get("RemoteLogHost").toUtf8Bytes(),
                              port.empty() ? "514" : port);
    }
    SetRemoteLogEnabled(on ? 1 : 0);
}
