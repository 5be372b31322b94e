#include "tests/xmpp/ServerLogin_support.h"

#include <chrono>

#include "net/Endpoints.h"
#include "platform/net/TlsTrust.h"

void PrepareLogin(XmppSession& session, const std::string& caFile, const String& port,
                  const ServerLogin& login) {
    TlsTrust::SetExtraTrustFile(login.trustCa ? caFile : "");
    session.SetSrvResolver([](const String&, String*, String*) { return -1; });
    if (login.boshScheme != nullptr) {
        Endpoints::Set("HttpBindEndpoint",
                       String(login.boshScheme) + "://localhost:" + port + "/http-bind");
    }
}

int WaitEventLine(const RecordingListener& listener, const std::string& prefix,
                  const std::vector<std::string>& parts, int from, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::vector<String> lines = listener.Events();
        for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
            std::string line = lines[i].toUtf8Bytes();
            bool all = line.compare(0, prefix.size(), prefix) == 0;
            for (const std::string& p : parts) {
                all = all && line.find(p) != std::string::npos;
            }
            if (all) {
                return static_cast<int>(i);
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        listener.WaitFor("\x01", 50);  // a bounded pause until the next event
    }
}

std::string EventDump(const RecordingListener& listener) {
    std::string all;
    for (const String& line : listener.Events()) {
        all += line.toUtf8Bytes() + "\n";
    }
    return all;
}
