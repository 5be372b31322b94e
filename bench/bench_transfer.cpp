// links: app
// A 50 MB file (or the MB given) over a SOCKS5 bytestream through the
// server's own proxy on loopback, both ways between the main form and a
// slixmpp contact on prosody: prints MB per second of each direction and
// the CPU time this process (the form, its connection and transfer
// threads) spent on it.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AliceAccount.h"
#include "HeadlessToolkit.h"
#include "app/MainForm.h"
#include "data/FileTask.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "net/Endpoints.h"
#include "platform/net/TlsTrust.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"

namespace {

// The value of connectionState() that has to be reached before Bob is started.
constexpr int kReady = 4;
// Limit in wall-clock seconds for each pumpUntil call, so a condition that never comes true ends
// in a failure message rather than a hang.
constexpr double kGiveUpSeconds = 120;
// The single stream method named in both negotiations, in Bob's answer to the form's offer and in
// the offer he makes himself.
const char* const kSocks5 = "http://jabber.org/protocol/bytestreams";

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// User plus system time of all threads of the process so far. It is a running total, so callers
// take the difference of two readings. With 1 s and 250000 us of user time and 500000 us of system
// time it gives 1.75.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The rate is worked out here from the size and the wall time: 50 MB in 2 s prints 25.0 MB/s.
void Report(const char* what, double megabytes, double seconds, double cpu) {
    std::printf("  %-28s %8.1f MB/s  %6.2f s  CPU %6.2f s\n", what, megabytes / seconds, seconds,
                cpu);
}

}  // namespace

int main(int argc, char** argv) {
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 50;
    PeerServer server("prosody");
    // The roster entry is written before the form logs in, with the subscription both ways that
    // lets the two see each other's presence.
    if (!server.ok() ||
        !WriteProsodyRoster(server,
                            "\t[\"bob@localhost\"] = { name = \"Bob\"; subscription = "
                            "\"both\"; groups = {}; };\n")) {
        std::fprintf(stderr, "no server: %s\n", server.error().c_str());
        return 1;
    }
    HeadlessToolkit toolkit("zel-bench-transfer");
    UseAliceAccount(server);
    settings.enablePopup = false;
    Endpoints::Set("BytestreamProxyJid", "proxy.localhost");
    const std::filesystem::path folder = toolkit.folder / "files";
    std::filesystem::create_directories(folder / "in");
    const std::string source = (folder / "source.bin").string();
    {
        // The inner scope closes the stream, and so flushes it, before file_size and the transfers
        // read the file.
        std::ofstream out(source, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int mb = 0; mb < megabytes; ++mb) {
            for (size_t i = 0; i < block.size(); ++i) {
                // The remainder stays below 251 and so fits a byte, and adding mb makes
                // neighbouring blocks differ. Byte 1 is 7919 % 251 = 138 in the first block and
                // 139 in the second.
                block[i] = static_cast<char>((i * 7919 + static_cast<size_t>(mb)) % 251);
            }
            out << block;
        }
    }

    auto form = std::make_unique<MainForm>(toolkit.forms.get());
    // Set before connect(): this resolver makes no DNS query, it answers -1 and leaves both output
    // strings untouched.
    form->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
    form->show(nullptr);
    form->connect();
    const auto loginStart = SteadyClock::now();
    // Runs the window's work on this thread between checks, since the form makes progress only
    // while it is pumped. The condition is evaluated once more after the loop, so it must bear
    // repeating, and a change during the last pump still counts.
    auto pumpUntil = [&](const auto& done) {
        const auto start = SteadyClock::now();
        while (!done() && SecondsSince(start) < kGiveUpSeconds) {
            toolkit.window->pump(10);
        }
        return done();
    };
    // Bob comes online once alice is, so that his presence reaches her.
    pumpUntil([&] { return form->connectionState() == kReady; });
    ContactPeer bob("bob@localhost", "bobpw", server.port("c2s_port"), server.value("ca_file"));
    RosterItemInfo* contact = nullptr;
    pumpUntil([&] { return (contact = form->findContact("bob@localhost")) != nullptr; });
    // Once more to the form, whose roster may have come after his first.
    bob.Send("<presence to='" + form->client().FullJid().toUtf8Bytes() + "'/>");
    // Looks the contact up anew on each pass and waits for three things the send relies on: Bob's
    // own full JID, the same JID as the contact's active one, and a filled streamhost entry for
    // the proxy.
    const bool ready = pumpUntil([&] {
        contact = form->findContact("bob@localhost");
        return contact != nullptr && !bob.FullJid().empty() &&
               contact->activeJid == String::fromUtf8Bytes(bob.FullJid()) &&
               !form->streamhost()[1].isEmpty();
    });
    if (!ready || bob.FullJid().empty()) {
        std::fprintf(stderr, "the login failed after %.1f s: state %d, Bob %s, streamhost %s\n",
                     SecondsSince(loginStart), form->connectionState(),
                     contact == nullptr ? "unknown" : contact->activeJid.toUtf8Bytes().c_str(),
                     form->streamhost()[1].toUtf8Bytes().c_str());
        return 1;
    }
    const std::string own = form->client().FullJid().toUtf8Bytes();
    // The exact byte count as text serves twice: as the size Bob must report after the send, and
    // as the size attribute of his own offer.
    const std::string size = std::to_string(std::filesystem::file_size(source));
    std::printf("a %d MB file over SOCKS5 through prosody's proxy on loopback\n", megabytes);

    // The form sends.
    bob.Command({"socks5-receive"});
    // Taken before sendFile, so that the search for the request starts ahead of any line the offer
    // can cause.
    size_t mark = bob.LineCount();
    double cpu = CpuSeconds();
    // The clock starts before the offer goes out, so the sent figure includes the negotiation; the
    // received figure below starts after it.
    auto start = SteadyClock::now();
    FileTask* sent = form->sendFile(contact, String::fromUtf8Bytes(source), "bytestreams", "");
    // The wait is done by pumping first, because the offer comes from the form; WaitAfter then
    // only picks up the line.
    pumpUntil([&] { return bob.Has("request", {"file-transfer"}); });
    const std::string request = bob.WaitAfter(mark, "request", {"file-transfer"}, 1000);
    // The answer repeats the iq id taken from the request, which is how XMPP matches a result to
    // its query.
    bob.Send("<iq type='result' id='" + ContactPeer::Field(request, 3) + "' to='" + own +
             "'><si xmlns='http://jabber.org/protocol/si'><feature "
             "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
             "type='submit'><field var='stream-method'><value>" +
             kSocks5 + "</value></field></x></feature></si></iq>");
    // StateDone alone does not end the wait, as the form may have finished while Bob is still
    // reading the last bytes. Any other state past StateRunning is a failure and ends it early.
    const bool sendDone = pumpUntil([&] {
        const int state = sent->State();
        return bob.Has("received", {"socks5", size}) ||
               (state > FileTask::StateRunning && state != FileTask::StateDone);
    });
    // pumpUntil also returns true for a failed task, so Bob's report of the full size is checked
    // again.
    if (!sendDone || !bob.Has("received", {"socks5", size})) {
        std::fprintf(stderr, "the send failed: state %d after %lld bytes\n", sent->State(),
                     static_cast<long long>(sent->Transferred()));
        for (const std::string& line : bob.Lines()) {
            std::fprintf(stderr, "bob: %.300s\n", line.c_str());
        }
        return 1;
    }
    Report("sent", megabytes, SecondsSince(start), CpuSeconds() - cpu);

    // The form receives.
    const std::string offer =
        "<si xmlns='http://jabber.org/protocol/si' id='bench1' "
        "profile='http://jabber.org/protocol/si/profile/file-transfer'><file "
        "xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='back.bin' size='" +
        size +
        "'/><feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
        "type='form'><field var='stream-method' type='list-single'><option><value>" +
        kSocks5 + "</value></option></field></x></feature></si>";
    // The si id "bench1" ties the steps together: findTransfer looks the task up by it, and
    // socks5-send names it as the stream.
    bob.Command({"iq", "offer", "set", own, offer});
    FileTask* received = nullptr;
    pumpUntil([&] { return (received = form->findTransfer("bench1")) != nullptr; });
    if (received == nullptr) {
        std::fprintf(stderr, "no offer arrived\n");
        return 1;
    }
    form->acceptFileTransfer(received, String::fromUtf8Bytes((folder / "in").string() + "/"));
    // Waits for the form's answer to the offer, which keeps the negotiation out of the time
    // measured next.
    pumpUntil([&] { return bob.Has("iq", {"offer", "result"}); });
    cpu = CpuSeconds();
    start = SteadyClock::now();
    bob.Command({"socks5-send", own, "bench1", source});
    // Success and failure both lie above StateRunning; the check after the wait tells them apart.
    pumpUntil([&] { return received->State() > FileTask::StateRunning; });
    if (received->State() != FileTask::StateDone) {
        std::fprintf(stderr, "the receive failed: state %d\n", received->State());
        return 1;
    }
    Report("received", megabytes, SecondsSince(start), CpuSeconds() - cpu);

    // The form is disconnected and destroyed explicitly, ahead of the change to the trust setting;
    // left to the end of main it would outlive that change.
    form->disconnect();
    form.reset();
    TlsTrust::SetExtraTrustFile("");
    return 0;
}
