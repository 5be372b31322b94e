// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture calls/CallPeerLine
// clang-format on
// A whole second client for the integration tests: a main form with its
// screens on the headless window, logged in with the account of the command
// line, its calls playing into and capturing from WAV files. It takes
// commands on stdin and reports on stdout one line each, fields separated by
// tabs, as tests/calls/call_peer.cpp does (a backslash, newline or tab inside
// a field is written as \\, \n or \t):
//
//   main_form_peer JID PASSWORD PORT CA_FILE PLAY CAPTURE
//
//   stdin   contact FULLJID NAME   a voice-capable contact, online at FULLJID
//           call BAREJID           places a voice call to the contact
//           key NAME               a key press on the current screen: talk,
//                                  end, fire, up, down, left, right,
//                                  softleft, softright
//           match NAME             compares the window with its reference
//                                  picture (answer yes or no, and why)
//           quit
//   stdout  ready FULLJID
//           failed REASON          the login did not succeed
//           screen NAME CALLSTATE FORMSTATE STATUS CALLID ALERTID SPEAKER
//                                  whenever one of them changes: the current
//                                  screen (main, call, incoming or other),
//                                  the main form's call state, the call
//                                  screen's state (-1 without one) and status
//                                  text, the current call, the session of
//                                  the incoming-call alert and the
//                                  loudspeaker (0 or 1)
//           chat BAREJID TEXT      a new line in a contact's chat
//           sound FILE VOLUME VIBRATION   a notification sound the tick
//                                  starts (FILE empty for a vibration only);
//                                  it is not played
//           answer yes|no COMMAND [DETAIL]
//
// The form's clock follows the real one, so its timers and its once-a-second
// tick run as in the program. Exits when stdin closes or on quit.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "calls/NotificationSounds.h"
#include "calls/VornixManager.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "foundation/Jid.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "platform/audio/AudioDevice.h"
#include "platform/net/TlsTrust.h"
#include "screens/CallForm.h"
#include "screens/IncomingCallForm.h"
#include "tests/calls/CallPeerLine_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {

constexpr int kReady = 4;
constexpr int kLoginWaitMs = 30000;

// Only the GUI thread prints.
void Print(const std::vector<std::string>& fields) {
    std::fputs((JoinCallPeerLine(fields) + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Utf8(const String& text) {
    return text.toUtf8Bytes();
}

// The main form, reporting each notification sound the tick would start in
// place of playing it: every device of the process plays into the one WAV
// file, and a ringback at its own rate would take the file before the
// call's audio.
class PeerForm : public MainForm {
  public:
    using MainForm::MainForm;
    void playPendingSound() override {
        const PendingSound& pending = CurrentPendingSound();
        const bool sound = pending.volume > 0 && !pending.file.isEmpty();
        if (sound || pending.vibration > 0) {
            std::string file = sound ? Utf8(pending.file) : std::string();
            file = file.substr(file.find_last_of('/') + 1);
            Print(
                {"sound", file, std::to_string(pending.volume), std::to_string(pending.vibration)});
        }
        StopSound();
    }
};

const std::map<std::string, int>& KeyNames() {
    static const std::map<std::string, int> names{
        {"talk", KeyCode::Talk},          {"end", KeyCode::End},
        {"fire", KeyCode::Fire},          {"up", KeyCode::Up},
        {"down", KeyCode::Down},          {"left", KeyCode::Left},
        {"right", KeyCode::Right},        {"softleft", KeyCode::SoftLeft},
        {"softright", KeyCode::SoftRight}};
    return names;
}

// The client and what it reported last. GUI thread only: the thread that
// reads stdin only posts.
class Peer {
  public:
    Peer() : servers_(screens_.ui.gui.scratch.folder()) {}
    ~Peer() {
        form_.reset();
        screens_.ui.gui.forms->setNext(&screens_.ui.previous);
        screens_.ui.gui.pump();
        // The ring's threads must not outlive the engine clock at exit.
        ShutdownSounds();
        SetAudioChoice(AudioChoice{});
        TlsTrust::SetExtraTrustFile("");
    }

    bool login(char** argv) {
        SetAudioChoice(AudioChoice{"wav", argv[5], argv[6]});
        TlsTrust::SetExtraTrustFile(argv[4]);
        settings.codec = "PCMU";
        settings.showMessageTime = false;
        settings.account = "Jabber";
        settings.username = String::fromUtf8Bytes(argv[1]);
        settings.password = String::fromUtf8Bytes(argv[2]);
        settings.connection_type = "TCP socket";
        settings.host = "localhost";
        settings.port = String::fromUtf8Bytes(argv[3]);
        settings.useTLS = true;
        form_ = std::make_unique<PeerForm>(screens_.ui.gui.forms.get(), screens_.ui.gui.clock,
                                           servers_);
        form_->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
        form_->connect();
        for (int waited = 0; waited < kLoginWaitMs && form_->connectionState() != kReady;
             waited += 50) {
            round(50);
        }
        if (form_->connectionState() != kReady) {
            return false;
        }
        form_->show(&screens_.ui.previous);
        screens_.ui.gui.pump();
        return true;
    }
    String fullJid() { return form_->client().FullJid(); }

    // Waits up to waitMs for posted calls (the commands among them), then
    // moves the clock by the real time that passed and reports changes.
    void round(int waitMs) {
        screens_.ui.gui.loop.waitForPosted(waitMs);
        const auto now = std::chrono::steady_clock::now();
        const auto passed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count();
        last_ = now;
        screens_.ui.gui.advance(static_cast<int>(passed));
        if (form_ != nullptr && form_->connectionState() == kReady) {
            report();
        }
    }

    // Runs one command line; false on quit.
    bool run(const std::vector<std::string>& f) {
        const std::string& command = f[0];
        auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
        bool taken = true;
        std::string detail;
        if (command == "quit") {
            return false;
        } else if (command == "contact") {
            addContact(String::fromUtf8Bytes(field(1)), String::fromUtf8Bytes(field(2)));
        } else if (command == "call") {
            RosterItemInfo* contact = form_->findContact(String::fromUtf8Bytes(field(1)));
            taken = contact != nullptr;
            form_->placeVoiceCall(contact);
        } else if (command == "key") {
            auto it = KeyNames().find(field(1));
            taken = it != KeyNames().end();
            if (taken) {
                screens_.ui.key(it->second);
            }
        } else if (command == "match") {
            testing::AssertionResult same = screens_.ui.matchesReference(field(1));
            taken = static_cast<bool>(same);
            detail = same.message();
        } else {
            taken = false;
        }
        Print({"answer", taken ? "yes" : "no", command, detail});
        return true;
    }

  private:
    void addContact(const String& fullJid, const String& name) {
        auto record = std::make_unique<RosterItemInfo>();
        record->jid = BareJid(fullJid).toLowerCase();
        record->activeJid = fullJid;
        record->name = name;
        record->kind = KindJabber;
        record->voice = true;
        record->show = 1;
        form_->contactRecords().enterRecord(std::move(record));
    }

    std::string screenName() {
        Screen* current = screens_.ui.gui.forms->current();
        if (current == form_.get()) {
            return "main";
        }
        if (current != nullptr && current == form_->callForm()) {
            return "call";
        }
        if (current != nullptr && current == form_->incomingCallForm()) {
            return "incoming";
        }
        return "other";
    }

    void report() {
        CallForm* call = form_->callForm();
        IncomingCallForm* alert = form_->incomingCallForm();
        std::vector<std::string> state{"screen",
                                       screenName(),
                                       std::to_string(form_->callState()),
                                       std::to_string(call != nullptr ? call->state() : -1),
                                       call != nullptr ? Utf8(call->statusText()) : std::string(),
                                       Utf8(form_->shared().currentCall()),
                                       alert != nullptr ? Utf8(alert->sessionId()) : std::string(),
                                       std::to_string(VornixManager::IsLoudspeaker())};
        if (state != lastState_) {
            lastState_ = state;
            Print(state);
        }
        for (const auto& [key, contact] : form_->contacts()) {
            ChatPanel* view = form_->chatViewOf(contact);
            int& shown = chatLines_[Utf8(contact->jid)];
            for (; view != nullptr && shown < view->count(); ++shown) {
                if (auto* line = dynamic_cast<Label*>(view->get(shown))) {
                    Print({"chat", Utf8(contact->jid), Utf8(line->getText())});
                }
            }
        }
    }

    ScreenFixture screens_;
    ServerCache servers_;
    std::unique_ptr<PeerForm> form_;
    std::vector<std::string> lastState_;
    std::map<std::string, int> chatLines_;  // lines reported per contact
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: main_form_peer JID PASSWORD PORT CA_FILE PLAY CAPTURE\n");
        return 2;
    }
    Peer peer;
    if (!peer.login(argv)) {
        Print({"failed", "login"});
        return 1;
    }
    Print({"ready", Utf8(peer.fullJid())});

    // The reader hands each line to the GUI thread; the loop ends after quit
    // or the end of stdin.
    EventLoop& loop = *EventLoop::current();
    bool running = true;  // GUI thread only
    std::thread reader([&loop, &peer, &running] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const bool quit = line == "quit";
            loop.post([&peer, &running, fields = SplitCallPeerLine(line)] {
                running = running && peer.run(fields);
            });
            if (quit) {
                return;
            }
        }
        loop.post([&running] { running = false; });
    });
    while (running) {
        peer.round(50);
    }
    reader.join();
    return 0;
}
