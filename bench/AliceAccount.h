#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "data/Settings.h"
#include "platform/net/TlsTrust.h"
#include "tests/integration/PeerServer.h"

// The settings of alice's account on a server of the integration harness:
// Jabber over TCP with TLS, the server's own certificate trusted.
inline void UseAliceAccount(const PeerServer& server) {
    settings.account = "Jabber";
    settings.username = "alice@localhost";
    settings.password = "alicepw";
    settings.connection_type = "TCP socket";
    settings.host = "localhost";
    settings.port = String() + server.port("c2s_port");
    settings.useTLS = true;
    TlsTrust::SetExtraTrustFile(server.value("ca_file"));
}

// Alice's roster in prosody's own storage, which it reads at each login:
// items holds the Lua table's entries. False when it could not be written.
inline bool WriteProsodyRoster(const PeerServer& server, const std::string& items) {
    const std::filesystem::path folder =
        std::filesystem::path(server.dir()) / "data" / "localhost" / "roster";
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / "alice.dat");
    out << "return {\n" << items << "};\n";
    return static_cast<bool>(out);
}
