#include "tests/xmpp/PlatformLinks_support.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/net/NetResult.h"
#include "platform/net/Resolver.h"
#include "platform/net/TcpSocket.h"
#include "platform/net/ZlibStream.h"
#include "xmpp/SocketTransport.h"
#include "xmpp/XmppTransports.h"

namespace {

class TestStreamConnection : public StreamConnection {
  public:
    int Connect(const String& host, const String& port, int ssl) override {
        host_ = host.toUtf8Bytes();
        uint32_t address = 0;
        std::string reason;
        if (!Resolver::ResolveIpv4(host_, &address, &reason)) {
            return -1;
        }
        if (tcp_.Connect(address, static_cast<uint16_t>(std::atoi(port.narrow())), 10000) != 0) {
            return -1;
        }
        return ssl != 0 ? StartTLS() : 0;
    }
    void Close() override { tcp_.Close(); }
    void Abort() override { tcp_.Abort(); }
    int StartTLS() override { return tcp_.StartTls(host_, 10000) == 0 ? 0 : -1; }
    int StartCompression() override {
        deflater_ = std::make_unique<Deflater>();
        inflater_ = std::make_unique<Inflater>();
        compressed_.store(true);
        return 0;
    }
    int Read(uint8_t* buffer, int offset, int count) override {
        for (;;) {
            if (compressed_.load() && !inflater_->NeedsInput()) {
                int n = inflater_->Read(buffer + offset, count);
                if (n != 0) {
                    return n;
                }
            }
            uint8_t block[4096];
            int n = tcp_.Receive(compressed_.load() ? block : buffer + offset,
                                 compressed_.load() ? static_cast<int>(sizeof block) : count, 5000);
            if (n == kNetTimedOut) {
                continue;
            }
            if (n < 0) {
                return -1;
            }
            if (!compressed_.load()) {
                return n;
            }
            inflater_->Feed(block, n);
            int out = inflater_->Read(buffer + offset, count);
            if (out != 0) {
                return out;
            }
        }
    }
    int Write(const uint8_t* data, int offset, int count) override {
        if (!compressed_.load()) {
            return tcp_.Send(data + offset, count) == count ? count : -1;
        }
        std::lock_guard<std::mutex> hold(writeLock_);
        std::vector<uint8_t> out;
        if (!deflater_->Deflate(data + offset, count, &out)) {
            return -1;
        }
        int n = static_cast<int>(out.size());
        return tcp_.Send(out.data(), n) == n ? count : -1;
    }

  private:
    TcpSocket tcp_;
    std::string host_;
    std::atomic<bool> compressed_{false};
    std::mutex writeLock_;
    std::unique_ptr<Deflater> deflater_;
    std::unique_ptr<Inflater> inflater_;
};

}  // namespace

std::unique_ptr<StreamConnection> MakeTestStreamConnection() {
    return std::make_unique<TestStreamConnection>();
}

XmppSession::TransportFactory TestTransportFactory() {
    return [](const TransportSetup& setup) -> std::unique_ptr<XmppTransport> {
        if (setup.httpBinding) {
            return MakeXmppTransport(setup);
        }
        return std::make_unique<SocketTransport>(MakeTestStreamConnection());
    };
}
