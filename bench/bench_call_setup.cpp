// links: app
// Call set-up and release between two clients on loopback: the main form
// (alice, on the headless window, silent audio devices) places a voice call
// to a call-peer process (tests/calls/call_peer.cpp, bob) over prosody, bob
// answers as soon as his engine reports the call, and the time runs until
// the call screen shows the established call; then from the hang-up command
// until the main form has the call released. Twenty calls; prints the mean
// and the worst of each, and of bob's answer delay within the set-up (the
// time from placing the call until bob's engine reported it).
//
// The main form's tick runs queued engine events once a second; here the
// queues are drained every 2 ms instead, so the figures are the engine's and
// the form's own work, not the tick's period (up to a second more in the
// program). Runs about 40 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessToolkit.h"
#include "app/MainForm.h"
#include "calls/NotificationSounds.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "platform/audio/AudioDevice.h"
#include "platform/net/TlsTrust.h"
#include "screens/CallForm.h"
#include "tests/calls/CallPeerLine_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"

#ifndef ZEL_CALL_PEER
#define ZEL_CALL_PEER "call_peer"
#endif

namespace {

using Steady = std::chrono::steady_clock;
constexpr int kCalls = 20;
constexpr int kReady = 4;
constexpr int kWaitMs = 15000;

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

void Drain(CallQueue& queue, MainForm& form) {
    queue.moveIncoming();
    while (queue.runOne(form)) {
    }
}

// Runs the loop and the form's queues until done() holds; bounded.
bool Until(HeadlessToolkit& gui, MainForm& form, const std::function<bool()>& done) {
    const Steady::time_point start = Steady::now();
    while (!done()) {
        if (MsSince(start) > kWaitMs) {
            return false;
        }
        gui.loop.waitForPosted(2);
        gui.loop.runPosted();
        Drain(form.callQueue(), form);
        Drain(form.rosterQueue(), form);
    }
    return true;
}

void Print(const char* what, const std::vector<double>& ms) {
    if (ms.empty()) {
        std::printf("%-34s no calls\n", what);
        return;
    }
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size();
    std::printf("%-34s mean %7.1f ms   worst %7.1f ms   (%zu calls)\n", what, mean,
                *std::max_element(ms.begin(), ms.end()), ms.size());
}

}  // namespace

int main() {
    PeerServer server("prosody");
    if (!server.ok()) {
        std::fprintf(stderr, "no server: %s\n", server.error().c_str());
        return 1;
    }
    HeadlessToolkit gui("bench_call_setup");
    SetAudioChoice(AudioChoice{"null", "", ""});
    TlsTrust::SetExtraTrustFile(server.value("ca_file"));
    settings.codec = "PCMU";
    settings.account = "Jabber";
    settings.username = "alice@localhost";
    settings.password = "alicepw";
    settings.connection_type = "TCP socket";
    settings.host = "localhost";
    settings.port = String() + server.port("c2s_port");
    settings.useTLS = true;

    auto form = std::make_unique<MainForm>(gui.forms.get());
    form->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
    form->connect();
    if (!Until(gui, *form, [&] { return form->connectionState() == kReady; })) {
        std::fprintf(stderr, "alice did not log in\n");
        return 1;
    }
    ContactPeer bob(ContactPeer::Program{},
                    {ZEL_CALL_PEER, "bob@localhost", "bobpw",
                     std::to_string(server.port("c2s_port")), server.value("ca_file")});
    if (bob.FullJid().empty()) {
        std::fprintf(stderr, "bob did not log in\n");
        return 1;
    }
    const bool compact = bob.FullJid().find("/zelvorant") != std::string::npos;
    bob.Command({"header", compact ? "3" : "2"});
    auto record = std::make_unique<RosterItemInfo>();
    record->jid = "bob@localhost";
    record->activeJid = String::fromUtf8Bytes(bob.FullJid());
    record->name = "Bob";
    record->kind = KindJabber;
    record->voice = true;
    RosterItemInfo* bobRecord = &form->contactRecords().enterRecord(std::move(record));

    std::vector<double> setup;
    std::vector<double> answer;
    std::vector<double> release;
    size_t mark = 0;
    for (int i = 0; i < kCalls; ++i) {
        const Steady::time_point start = Steady::now();
        form->placeVoiceCall(bobRecord);
        const std::string id = FieldOf(bob.WaitAfter(mark, "event\tIncomingCall"), 2);
        if (id.empty()) {
            std::fprintf(stderr, "call %d did not reach bob\n", i + 1);
            break;
        }
        const double rang = MsSince(start);
        bob.Command({"accept", id, "PCMU"});
        CallForm* screen = form->callForm();
        if (!Until(gui, *form, [&] { return screen->state() == CallForm::Established; })) {
            std::fprintf(stderr, "call %d was not established\n", i + 1);
            break;
        }
        setup.push_back(MsSince(start));
        answer.push_back(rang);

        const Steady::time_point end = Steady::now();
        form->handleCallCommand(MainForm::kHangUpVoiceCall);
        if (!Until(gui, *form, [&] { return form->callState() == 0; })) {
            std::fprintf(stderr, "call %d was not released\n", i + 1);
            break;
        }
        release.push_back(MsSince(end));
        bob.WaitAfter(mark, "event\tReleasedCall", {id});
        // Both engines delete an ended session on a later pass; a call to
        // a peer that still has one is refused.
        Until(gui, *form, [start = Steady::now()] { return MsSince(start) > 450; });
    }
    std::printf("Call set-up and release, main form to a call peer over prosody on loopback\n");
    Print("placed to ringing at the peer", answer);
    Print("placed to established on screen", setup);
    Print("hang-up to released on screen", release);
    form.reset();
    ShutdownSounds();
    TlsTrust::SetExtraTrustFile("");
    return setup.size() == kCalls ? 0 : 1;
}
