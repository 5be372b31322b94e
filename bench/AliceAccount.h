#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "HeadlessToolkit.h"
#include "app/MainForm.h"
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

// A main form on the toolkit's window logging in with the account of the
// settings (the server named there, no SRV look-up), the window pumped
// until the session is ready or giveUpSeconds have passed; false in the
// latter case.
inline bool LogInMainForm(HeadlessToolkit& toolkit, std::unique_ptr<MainForm>& form,
                          double giveUpSeconds) {
    constexpr int kReady = 4;
    form = std::make_unique<MainForm>(toolkit.forms.get());
    form->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
    form->show(nullptr);
    form->connect();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration<double>(giveUpSeconds);
    while (form->connectionState() != kReady && std::chrono::steady_clock::now() < deadline) {
        toolkit.window->pump(10);
    }
    return form->connectionState() == kReady;
}
