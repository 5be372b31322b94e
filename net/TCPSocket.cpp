/*
 * Carries a client connection from set-up to close over sock_, with TLS and zlib as optional
 * layers. The constructor leads to state 1 and Open to state 2, below which reading and writing
 * are refused. The zlib calls need InitZLib first; they move their compressed bytes through Read
 * and SendCounted, so these count as TCP traffic, while the uncompressed lengths count apart as
 * payload.
 */
#include "net/TCPSocket.h"

#include <algorithm>
#include <string>
#include <vector>

#include "net/NetText.h"
#include "net/ZConnection.h"
#include "platform/net/Resolver.h"

TCPSocket::TCPSocket(ZConnection* given, const Buffer& hostText, const Buffer& portText,
                     int sslFlag, const Buffer* peerNameText) {
    connection = ZConnection::ForSocket(given, &ownConnection_);
    // Returning here leaves state at 0, so Open refuses to run.
    if (connection->StartIfDown() != 0) {
        return;
    }
    host = hostText;
    uint16_t number = 0;
    // Port text that cannot be used becomes 0, which Open reports as a failure without trying to
    // connect.
    port = ParsePortText(portText, &number) ? number : 0;
    peerName = peerNameText != nullptr ? *peerNameText : hostText;
    state = 1;
    ssl.store(sslFlag == 1 ? 1 : 0);
}

TCPSocket::~TCPSocket() = default;

int TCPSocket::Open() {
    if (state != 1) {
        connection->Log("TCPSocket() is not ready for opening!\n");
        return 0;
    }
    connection->Log("TCPSocket() Socket opened...\n");
    uint32_t resolved = 0;
    std::string reason;
    // A name that does not resolve leaves state at 1, so Open can be tried again; a failed connect
    // below sets it to 0, and it cannot.
    if (!Resolver::ResolveIpv4(BufferText(host), &resolved, &reason)) {
        connection->Log("TCPSocket() cannot resolve!\n");
        return 0;
    }
    if (resolved == 0) {
        connection->Log("TCPSocket() cannot resolve, addr = 0.0.0.0!\n");
        return 0;
    }
    connection->Log("TCPSocket() Connecting to: %d.%d.%d.%d:%d\n", (resolved >> 24) & 0xFF,
                    (resolved >> 16) & 0xFF, (resolved >> 8) & 0xFF, resolved & 0xFF, port);
    address = Ipv4Endpoint{resolved, static_cast<uint16_t>(port)};
    // The port is tested first, so Connect never runs without one; the log line repeats the test
    // because the socket then has no error of its own to show.
    if (port <= 0 || sock_.Connect(resolved, static_cast<uint16_t>(port), kConnectTimeoutMs) != 0) {
        connection->Log("TCPSocket() Connect() error = %s\n",
                        port <= 0 ? "no port" : sock_.LastErrorText().c_str());
        state = 0;
        return 0;
    }
    // The handshake comes before state 2, so Read and Write refuse to work until it is done.
    if (ssl.load() == 1) {
        if (StartSSL() != 1) {
            connection->Log("TCPSocket() StartSSL() faled!\n");
            return 0;
        }
        connection->Log("TCPSocket() StartSSL() success!\n");
    }
    // One second. A time-out set before Open is overwritten here, so a caller's own value must be
    // stored after it.
    readTimeoutUs.store(1000000);
    state = 2;
    return 2;
}

// This does not look at state, because Open calls it while state is still 1.
int TCPSocket::StartSSL() {
    if (sock_.StartTls(BufferText(peerName), kConnectTimeoutMs) != 0) {
        connection->Log("StartSSL() SO_SSL_PERFORM_HANDSHAKE error: %s\n",
                        sock_.IsAborted() ? "aborted" : sock_.LastErrorText().c_str());
        return 0;
    }
    // Set only after the handshake, so that when TLS starts later on an open connection, the bytes
    // before it count as plain traffic.
    ssl.store(1);
    return 1;
}

int TCPSocket::Read(Buffer* buffer) {
    if (buffer == nullptr || state < 2) {
        return -1;
    }
    uint32_t timeoutUs = readTimeoutUs.load();
    // Rounds up, so 1 microsecond waits 1 ms instead of 0, and 1500 wait 2 ms. The 64-bit sum
    // keeps values near the top of the 32-bit range from wrapping; 0 becomes -1, the wait without
    // limit.
    int timeoutMs = timeoutUs == 0 ? -1 : static_cast<int>((uint64_t{timeoutUs} + 999) / 1000);
    int n = sock_.Receive(buffer->data, buffer->capacity, timeoutMs);
    if (n > 0) {
        buffer->length = std::min(n, buffer->capacity);
        connection->CountTcpReceived(buffer->length, ssl.load() == 1);
        return buffer->length;
    }
    switch (n) {
        case kNetTimedOut:
            connection->Log("TCPSocket::Read() timeout, %u\n", timeoutUs);
            return 0;
        case kNetClosed:
            connection->Log("TCPSocket() read error = connection closed by the peer\n");
            return -1;
        // The abort was asked for on this side, so it is not logged as an error.
        case kNetAborted:
            return -1;
        default:
            connection->Log("TCPSocket() read error = %s\n", sock_.LastErrorText().c_str());
            return -1;
    }
}

int TCPSocket::Write(Buffer* buffer) {
    if (buffer == nullptr || state < 2) {
        return -1;
    }
    return SendCounted(buffer->data, buffer->length);
}

int TCPSocket::SendCounted(const uint8_t* data, int count) {
    int n = sock_.Send(data, count);
    if (n < 0) {
        if (n != kNetAborted) {
            connection->Log("TCPSocket() write error = %s\n", n == kNetClosed
                                                                  ? "connection closed by the peer"
                                                                  : sock_.LastErrorText().c_str());
        }
        return -1;
    }
    connection->CountTcpSent(n, ssl.load() == 1);
    return n;
}

// Each stream is stored only once it is ready, and one already stored is kept. After -882 the
// deflater is therefore in place, and another call makes only the inflater; a repeated call never
// resets a stream in use.
int TCPSocket::InitZLib() {
    if (deflater_ == nullptr) {
        auto deflater = std::make_unique<Deflater>(Deflater::Flush::kPartial);
        if (!deflater->IsReady()) {
            return kDeflateInitFailed;
        }
        deflater_ = std::move(deflater);
    }
    if (inflater_ == nullptr) {
        auto inflater = std::make_unique<Inflater>();
        if (!inflater->IsReady()) {
            return kInflateInitFailed;
        }
        inflater_ = std::move(inflater);
        inflateIn_ = std::make_unique<Buffer>(kZlibChunk);
    }
    return 0;
}

int TCPSocket::ZLibWrite(Buffer* buffer) {
    if (deflater_ == nullptr) {
        connection->Log("TCPSocket::ZLibWrite() ZLib deflation stream is not ready!!!\n");
        return kZlibNotReady;
    }
    if (buffer == nullptr) {
        connection->Log("TCPSocket::ZLibWrite() Buffer is NULL !!!\n");
        return kZlibNotReady;
    }
    std::vector<uint8_t> compressed;
    if (!deflater_->Deflate(buffer->data, static_cast<size_t>(buffer->length), &compressed)) {
        return kDeflateFailed;
    }
    if (state < 2) {
        return -1;
    }
    // 400 compressed bytes go out as 180, 180 and 40. If a chunk fails, the peer has only part of
    // the stream, so later compressed writes cannot be decoded on this connection.
    for (size_t sent = 0; sent < compressed.size(); sent += kZlibChunk) {
        int chunk = static_cast<int>(std::min<size_t>(kZlibChunk, compressed.size() - sent));
        if (SendCounted(compressed.data() + sent, chunk) < 0) {
            return -1;
        }
    }
    // The chunks were already counted as TCP traffic in SendCounted; this adds the length before
    // compression.
    connection->CountPayloadSent(buffer->length);
    return buffer->length;
}

int TCPSocket::ZLibRead(Buffer* buffer) {
    if (inflater_ == nullptr) {
        connection->Log("TCPSocket::ZLibRead() ZLib inflation stream is not ready!!!\n");
        return kZlibNotReady;
    }
    if (buffer == nullptr) {
        connection->Log("TCPSocket::ZLibRead() Buffer is NULL !!!\n");
        return kZlibNotReady;
    }
    // Output beyond this bound is not lost: it stays with the inflater for the next call.
    int room = std::min(buffer->capacity, kMaxInflatePerRead);
    if (room <= 0) {
        return kZlibNotReady;
    }
    // The network is read only when the inflater has used up its input, so a call does not block
    // while earlier data is still waiting. The very first call skips the receive as well and runs
    // the inflater with nothing fed.
    if (inflatedOnce_ && inflater_->NeedsInput()) {
        int received = Read(inflateIn_.get());
        // A time-out (0) or an error (-1) goes to the caller as it is, with the inflater
        // untouched, so after a time-out the call can be repeated.
        if (received < 1) {
            return received;
        }
        inflater_->Feed(inflateIn_->data, static_cast<size_t>(received));
    }
    inflatedOnce_ = true;
    int n = inflater_->Read(buffer->data, static_cast<size_t>(room));
    // The end of the stream also shows as a negative result, so it must be told apart before the
    // general error below, which gives -883.
    if (n < 0 && inflater_->Ended()) {
        // The peer ended its compressed stream: nothing more of this
        // connection is read, as when the peer closes it.
        connection->Log("TCPSocket::ZLibRead() compressed stream ended by the peer\n");
        return -1;
    }
    if (n < 0) {
        connection->Log("TCPSocket::ZLibRead() inflate error\n");
        return kZlibNotReady;
    }
    buffer->length = n;
    connection->CountPayloadReceived(n);
    return n;
}

// state stays 2, which lets Read go on taking what the peer still sends.
int TCPSocket::ShutdownOutput() {
    if (state < 2) {
        return -1;
    }
    if (sock_.ShutdownOutput() != 0) {
        connection->Log("TCPSocket() shutdown error = %s\n", sock_.LastErrorText().c_str());
        return -1;
    }
    return 0;
}

// Touches only sock_, and not state, which is a plain integer that other threads may be reading.
void TCPSocket::Abort() {
    sock_.Abort();
}

void TCPSocket::Close() {
    sock_.Close();
}
