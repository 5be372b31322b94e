#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

#include "net/ZConnection.h"
#include "platform/net/PosixUdpSocket.h"

// A remote-log collector on loopback: a UDP socket that ZConnections made
// while it lives send their lines to. Every wait is bounded.
class LogCollector {
  public:
    static constexpr int kWaitMs = 10000;

    LogCollector() {
        socket_.Open();
        socket_.Bind(0x7F000001, 0);
        socket_.SetOption(SOL_SOCKET, SO_RCVBUF, 1 << 20);
        uint32_t address = 0;
        socket_.LocalAddress(&address, &port_);
        SetRemoteLogCollector("127.0.0.1", std::to_string(port_));
    }
    ~LogCollector() { SetRemoteLogCollector("127.0.0.1", "514"); }

    // The next datagram, or "" when none came within waitMs.
    std::string Next(int waitMs = kWaitMs) {
        uint8_t buffer[4096];
        int n = socket_.ReceiveFrom(buffer, sizeof buffer, waitMs, nullptr, nullptr);
        std::string line = n > 0 ? std::string(reinterpret_cast<char*>(buffer), n) : "";
        if (!line.empty()) {
            lines_.push_back(line);
        }
        return line;
    }
    // Reads datagrams until one contains text: true, or false when none did
    // within the bounded wait for each.
    bool WaitFor(const std::string& text) {
        for (std::string line = Next(); !line.empty(); line = Next()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Every datagram received so far, and any still waiting now.
    const std::vector<std::string>& Drain() {
        while (!Next(0).empty()) {
        }
        return lines_;
    }
    uint16_t port() const { return port_; }

  private:
    PosixUdpSocket socket_;
    uint16_t port_ = 0;
    std::vector<std::string> lines_;
};
