// links: app
// Every flood a peer can send, one after another, to the main form logged
// in to prosody on loopback (the server holding the rosters in its memory,
// so that what it stores for each request costs it little whatever the
// roster's size): an external component of the server sends as
// the contacts and the strangers (it may send from any address of its
// domain), a second session of the user's own account sends the roster
// pushes. After each flood, once the server has answered a query sent after
// its last item, the contact Bob sends a chat message. For each flood it
// prints the items, how long after it was sent Bob's message was shown, the
// GUI thread's CPU time per item in the form's own work (not the bench's
// waiting), and the resident set before the flood, at its peak and a few
// seconds after Bob's message was shown, beside the goals: the message within 1 s, the memory back
// within 5 MB of where it started. The allocator's bytes in use before and after are printed too:
// what the program holds, apart from what the allocator keeps free. The
// chats of the 4,000 contacts are the user's and stay open: that flood's
// goal is a bound a chat instead, its bytes in use and its resident set
// each grown by at most 8 kB a chat (a chat holds about 7 kB), so that a
// chat that comes to hold more, not the chats' number, fails it. The
// client, the server and the peers share two cores. A flood whose query the
// server did not answer in time is marked: its delay counts from then.
//
// The floods: presences of one contact's 5,000 resources (five rounds),
// presences of 2,000 contacts (three rounds), 60, 1,000 and 16,000
// subscription requests of strangers and a friend's, stored while the user
// is offline and sent at her login, then answered by her from the list of
// requests; 16,000 subscription requests from strangers, 16,000 file offers
// from the 2,000 contacts, 16,000 messages from one contact, one message
// from each of 4,000 contacts (a chat each), four rounds of one private
// message from each of 4,000 new occupants of a room (a quarter of them
// never announced, the others leaving after it), each chat then seen by the
// user, 2,000 roster pushes, 2,000 presences announcing new pictures (the
// vCard requests they cause are not answered), and last a contact named
// with 3,000 characters writing and then announcing statuses of 10,000
// characters while the user's own status text has 10,000. Checks: every
// stored request arrives and waits, the friend is found and accepted, every
// stranger refused, and the next login is sent none of them again; sixty
// strangers of one server and then a new address, whose request must wait
// for the user; the room's occupants, of whom only the last 200 to leave
// may keep a record and a private chat once their chats are seen, the
// fourth round ending where the first ended in bytes in use and history
// files; a hundred resources of one contact whose 32 highest leave, the
// contact then shown busy like the best of the others; three messages over
// the reader's limit, told with their sender. A check that fails makes the exit status 1. A number
// given scales every count (0.1 for a tenth); a text after it runs only the floods whose names hold
// it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

#include "AliceAccount.h"
#include "HeadlessToolkit.h"
#include "ProcessMemory.h"
#include "ThreadCpuTime.h"
#include "TwoCores.h"
#include "app/MainForm.h"
#include "data/ContactValues.h"
#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "foundation/XmlStreamReader.h"
#include "gui/ChatPanel.h"
#include "gui/InputDialog.h"
#include "gui/SelectForm.h"
#include "platform/net/TlsTrust.h"
#include "screens/ContactPresentation.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/FileOfferStanza.h"

namespace {

constexpr double kGiveUpSeconds = 300;
constexpr int kPeerLifeSeconds = 2 * 300 + 60;
constexpr double kGoalSeconds = 1;
constexpr long kGoalKbBack = 5 * 1024;
// For a flood whose items the user keeps (a chat each): the memory an item.
constexpr long kGoalKbPerChat = 8;
// For requests that wait for the user, and for those stored while she was
// offline, all sent at her login, what the allocator may keep of that burst
// once they are answered: the memory a request, where that is more than the
// memory back.
constexpr long kGoalKbPerRequest = 1;
// What the heap in use may grow by from the first round of room nicks to
// the fourth.
constexpr long kGoalKbRounds = 512;
// Real time the form runs after Bob's message before the memory is read.
constexpr int kSettleMs = 3000;

using SteadyClock = std::chrono::steady_clock;

// The bytes the allocator has handed out and not had back, in kB.
long HeapInUseKb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// prefix followed by the decimal digits of n.
std::string Numbered(const char* prefix, long n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

std::string Repeated(const std::string& piece, size_t length) {
    std::string text;
    while (text.size() < length) {
        text += piece;
    }
    text.resize(length);
    return text;
}

// The main form and its peers, and one row of figures per flood.
class Floods {
  public:
    Floods(PeerServer& server, int contacts, const std::string& only)
        : server_(server), contacts_(contacts), only_(only) {}

    bool start() {
        host_ = server_.value("component_host");
        std::ostringstream items;
        const auto item = [&](const std::string& node, const std::string& name) {
            items << "\t[\"" << node << "@" << host_ << "\"] = { name = \"" << name
                  << "\"; subscription = \"both\"; groups = {}; };\n";
        };
        item("bob", "Bob");
        item("res", "Resources");
        item("long", Repeated("Long name ", 3000));
        for (int i = 0; i < contacts_; ++i) {
            item(Numbered("c", i), Numbered("Contact ", i));
        }
        if (!WriteProsodyRoster(server_, items.str())) {
            return false;
        }
        UseContactPresentation();
        UseAliceAccount(server_);
        if (!LogInMainForm(toolkit_, form_, kGiveUpSeconds)) {
            return false;
        }
        own_ = form_->client().FullJid().toUtf8Bytes();
        bob_ = form_->findContact(String::fromUtf8Bytes(at("bob")));
        return bob_ != nullptr && joinPeers();
    }

    // The peers anew for each flood: the lines they kept go with them. They
    // outlive the longest wait for the server's answer and Bob's message.
    bool joinPeers() {
        component_.reset();
        elsewhere_.reset();
        component_ = std::make_unique<ContactPeer>(
            ContactPeer::Component{}, host_, server_.value("component_secret"),
            server_.port("component_port"), kPeerLifeSeconds);
        elsewhere_ =
            std::make_unique<ContactPeer>("alice@localhost", "alicepw", server_.port("c2s_port"),
                                          server_.value("ca_file"), kPeerLifeSeconds);
        return component_->FullJid() == host_ && !elsewhere_->FullJid().empty();
    }

    std::string at(const std::string& node) const { return node + "@" + host_; }
    const std::string& host() const { return host_; }
    const std::string& own() const { return own_; }
    ContactPeer& component() { return *component_; }
    ContactPeer& elsewhere() { return *elsewhere_; }
    MainForm& form() { return *form_; }

    // One flood: send() writes its items on a thread of its own (ending
    // with a query through the same peer, so that they have all reached
    // the server), gui() runs on the GUI thread as it starts; then Bob
    // writes. False when Bob's message did not show.
    // keptKbPerItem, for a flood whose items the user keeps, is its goal in
    // place of the memory back. after() runs on the GUI thread once Bob's
    // message is shown (what the user does with the flood), its time printed
    // apart.
    bool run(const char* name, int items, const std::function<void(Floods&)>& send,
             const std::function<void(Floods&)>& gui = {}, long keptKbPerItem = 0,
             const std::function<void(Floods&)>& after = {}) {
        if (std::string(name).find(only_) == std::string::npos) {
            return true;
        }
        if (!joinPeers()) {
            std::printf("  %-36s the peers could not join\n", name);
            return false;
        }
        settle(500);
        const long heapBefore = HeapInUseKb();
        const long before = ResidentKb();
        long peak = before;
        const int bobBefore = bobLines();
        // The GUI thread's time in the form's own work only: the rounds of
        // its loop and gui(), not this loop's reading of the memory.
        double guiMicros = 0;
        const auto start = SteadyClock::now();
        SteadyClock::time_point sent;
        flushed_ = true;
        std::thread writer([&] {
            send(*this);
            sent = SteadyClock::now();
            component_->Send("<message type='chat' from='" + at("bob") + "/desk' to='" + own_ +
                             "'><body>after the flood</body></message>");
        });
        if (gui) {
            const double cpu = ThreadCpuMicros();
            gui(*this);
            guiMicros += ThreadCpuMicros() - cpu;
        }
        while (bobLines() <= bobBefore && SecondsSince(start) < kGiveUpSeconds) {
            const double cpu = ThreadCpuMicros();
            toolkit_.window->pump(10);
            guiMicros += ThreadCpuMicros() - cpu;
            peak = std::max(peak, ResidentKb());
        }
        const auto shownAt = SteadyClock::now();
        writer.join();
        const bool shown = bobLines() > bobBefore;
        if (after) {
            const double cpu = ThreadCpuMicros();
            after(*this);
            std::printf("  %-36s the user's part after it: %.1f s of the GUI thread\n", name,
                        (ThreadCpuMicros() - cpu) / 1e6);
        }
        component_->ForgetLines();
        elsewhere_->ForgetLines();
        settle(kSettleMs);
        record(name, items, shown ? std::chrono::duration<double>(shownAt - sent).count() : -1,
               guiMicros, before, peak, heapBefore, keptKbPerItem);
        std::printf("  %-36s done in %.1f s\n", name, SecondsSince(start));
        std::fflush(stdout);
        return shown;
    }

    // Requests of strangers and of a friend among them (in the middle),
    // stored by the server while the user is offline and sent again at her
    // login in the server's own order. The row's delay is Bob's message's,
    // sent once every request is in; its GUI time the login's work per
    // request. Then, by the commands of the list the main menu opens, the
    // user finds the friend by a part of her address and accepts her, and
    // refuses every stranger, the newest first; the memory is read after
    // that, its peak while they all waited. False when a request, the
    // friend's answer or Bob's message did not come.
    bool stored(const char* name, int strangers, const std::string& friendly) {
        if (std::string(name).find(only_) == std::string::npos) {
            return true;
        }
        if (!joinPeers()) {
            std::printf("  %-36s the peers could not join\n", name);
            return false;
        }
        // The user's other session would hear a roster push for each
        // request answered: the bench would hold them.
        elsewhere_.reset();
        // Logged in before as after: the session's own memory is in both.
        settle(500);
        const long heapBefore = HeapInUseKb();
        const long before = ResidentKb();
        long peak = before;
        form_->disconnect();
        const auto offline = SteadyClock::now();
        while (form_->connectionState() != 0 && SecondsSince(offline) < kGiveUpSeconds) {
            toolkit_.window->pump(10);
        }
        for (int i = 0; i < strangers; ++i) {
            if (i == strangers / 2) {
                component_->Send("<presence from='" + friendly +
                                 "' to='alice@localhost' type='subscribe'/>");
            }
            component_->Send("<presence from='" + at(Numbered("z", i)) +
                             "' to='alice@localhost' type='subscribe'/>");
        }
        Flush(*component_);
        // The server's receipts of the requests are the bench's, not the
        // form's.
        component_->ForgetLines();
        const int items = strangers + 1;
        const int bobBefore = bobLines();
        double guiMicros = 0;
        const auto pump = [&](const std::function<bool()>& done) {
            const auto start = SteadyClock::now();
            while (!done() && SecondsSince(start) < kGiveUpSeconds) {
                const double cpu = ThreadCpuMicros();
                toolkit_.window->pump(10);
                guiMicros += ThreadCpuMicros() - cpu;
                peak = std::max(peak, ResidentKb());
            }
            return done();
        };
        form_->connect();
        const bool loggedIn = pump([&] { return form_->connectionState() == 4; });
        const bool allIn =
            loggedIn && pump([&] { return form_->strangerRequests().waiting() >= items; });
        own_ = form_->client().FullJid().toUtf8Bytes();
        const auto sent = SteadyClock::now();
        component_->Send("<message type='chat' from='" + at("bob") + "/desk' to='" + own_ +
                         "'><body>after the login</body></message>");
        const bool shown = pump([&] { return bobLines() > bobBefore; });
        const auto shownAt = SteadyClock::now();
        const int waiting = form_->strangerRequests().waiting();
        std::printf("  %-36s %d of %d requests in, none answered: %s\n", name, waiting, items,
                    allIn && waiting == items && !component_->Has("stanza", {"unsubscribed"})
                        ? "yes"
                        : "NO");

        // Menu, '*', the find row, "friend", OK, the friend's row, Yes.
        const auto start = SteadyClock::now();
        form_->onCommand(MainForm::kRequestListCommand);
        SelectForm* list = form_->requestList();
        list->selectContent(0);
        form_->onCommand(MainForm::kRequestChosenCommand);
        form_->inputDialog()->setText("friend");
        form_->onCommand(MainForm::kRequestFindCommand);
        const bool found = list->selectedValue() == String::fromUtf8Bytes(friendly);
        form_->onCommand(MainForm::kRequestChosenCommand);
        form_->onCommand(51065);
        const double findSeconds = SecondsSince(start);
        const bool accepted = found && pump([&] {
                                  return component_->Has("stanza", {friendly, "subscribed"});
                              });
        std::printf("  the friend found and accepted in seven keys, %.3f s: %s\n", findSeconds,
                    accepted ? "yes" : "NO");

        // Every stranger refused from the list, the newest chosen each time.
        list->selectContent(0);
        form_->onCommand(MainForm::kRequestChosenCommand);
        form_->inputDialog()->setText("");
        form_->onCommand(MainForm::kRequestFindCommand);
        const int toRefuse = form_->strangerRequests().waiting();
        const double refuseCpu = ThreadCpuMicros();
        for (int i = 0; i < toRefuse && form_->strangerRequests().waiting() > 0; ++i) {
            list->selectContent(1);
            form_->onCommand(MainForm::kRequestChosenCommand);
            form_->onCommand(51066);
        }
        const double refuseMicros = ThreadCpuMicros() - refuseCpu;
        const bool allRefused = form_->strangerRequests().waiting() == 0;
        std::printf("  every stranger refused from the list, %.1f us each: %s\n",
                    refuseMicros / std::max(1, toRefuse), allRefused ? "yes" : "NO");
        form_->activate();
        // Answered, the requests leave nothing behind: the memory is back.
        // What the server tells the strangers meanwhile is the bench's: it
        // goes once the component has heard the last of it.
        settle(kSettleMs);
        size_t heard = 0;
        const auto quiet = SteadyClock::now();
        while (SecondsSince(quiet) < kGiveUpSeconds && component_->LineCount() != heard) {
            heard = component_->LineCount();
            settle(1000);
        }
        component_->ForgetLines();
        settle(500);
        record(name, items, shown ? std::chrono::duration<double>(shownAt - sent).count() : -1,
               guiMicros, before, peak, heapBefore, kGoalKbPerRequest);
        return allIn && waiting == items && shown && accepted && allRefused;
    }

    // How many strangers' requests a new login of the user is sent (those
    // she answered none), once it has been ready for a few seconds; -1 when
    // it did not come.
    int requestsAtNextLogin() {
        form_->disconnect();
        const auto start = SteadyClock::now();
        while (form_->connectionState() != 0 && SecondsSince(start) < kGiveUpSeconds) {
            toolkit_.window->pump(10);
        }
        const int before = form_->strangerRequests().waiting();
        form_->connect();
        while (form_->connectionState() != 4 && SecondsSince(start) < kGiveUpSeconds) {
            toolkit_.window->pump(10);
        }
        own_ = form_->client().FullJid().toUtf8Bytes();
        settle(kSettleMs);
        return form_->connectionState() == 4 ? form_->strangerRequests().waiting() - before : -1;
    }

    // Asks the server through peer and waits for its answer: everything the
    // peer sent before has reached the server.
    void Flush(ContactPeer& peer) {
        static int serial = 0;
        const std::string answer =
            peer.Ask(Numbered("flush", ++serial), "get", "localhost",
                     "<query xmlns='http://jabber.org/protocol/disco#info'/>", 300000);
        flushed_ = answer.rfind("result", 0) == 0;
    }

    long lastHeapAfterKb() const { return rows_.empty() ? 0 : rows_.back().heapAfter; }

    // The table beside the goals; whether every row met them.
    bool print() const {
        std::printf("\n%-36s %7s %10s %10s %9s %9s %9s %10s %9s\n", "flood", "items", "next msg",
                    "GUI/item", "RSS start", "peak", "after", "heap start", "after");
        bool all = true;
        for (const Row& row : rows_) {
            const bool late = row.delay < 0 || row.delay > kGoalSeconds;
            const long heapGrown = row.heapAfter - row.heapBefore;
            const long grown = row.after - row.before;
            bool kept = grown > kGoalKbBack;
            std::string perItem;
            if (row.keptKbPerItem > 0 && row.keptKbPerItem * row.items > kGoalKbBack) {
                const long allowed = row.keptKbPerItem * row.items;
                kept = heapGrown > allowed || grown > allowed;
                char text[64];
                std::snprintf(text, sizeof text, " %.1f kB heap, %.1f kB RSS an item",
                              static_cast<double>(heapGrown) / row.items,
                              static_cast<double>(grown) / row.items);
                perItem = text;
            }
            all = all && !late && !kept;
            std::printf(
                "%-36s %7d %8.3f s %7.1f us %6.1f MB %6.1f MB %6.1f MB %7.1f MB %6.1f MB%s%s%s%s\n",
                row.name.c_str(), row.items, row.delay, row.microsPerItem, row.before / 1024.0,
                row.peak / 1024.0, row.after / 1024.0, row.heapBefore / 1024.0,
                row.heapAfter / 1024.0, perItem.c_str(), late ? " LATE" : "", kept ? " KEPT" : "",
                row.answered ? "" : " UNANSWERED");
        }
        std::printf(
            "goals: the next message within %.0f s, the memory back within %ld MB, or where\n"
            "that is more, heap and resident set grown by at most %ld kB a chat for the chats\n"
            "the user keeps (the room's until she has seen them) and by %ld kB a request for\n"
            "the requests that wait (or that waited, stored while she was offline)\n",
            kGoalSeconds, kGoalKbBack / 1024, kGoalKbPerChat, kGoalKbPerRequest);
        return all;
    }

    void end() {
        form_->disconnect();
        form_.reset();
        TlsTrust::SetExtraTrustFile("");
    }

  private:
    struct Row {
        std::string name;
        int items = 0;
        double delay = 0;
        double microsPerItem = 0;
        long before = 0;
        long peak = 0;
        long after = 0;
        long heapBefore = 0;
        long heapAfter = 0;
        bool answered = true;
        long keptKbPerItem = 0;
    };

    // A row of the table, the memory after read now; a delay of -1: Bob's
    // message never showed.
    void record(const char* name, int items, double delay, double guiMicros, long before, long peak,
                long heapBefore, long keptKbPerItem) {
        Row row;
        row.name = name;
        row.items = items;
        row.delay = delay;
        row.microsPerItem = guiMicros / std::max(1, items);
        row.before = before;
        row.peak = std::max(peak, ResidentKb());
        row.after = ResidentKb();
        row.heapBefore = heapBefore;
        row.heapAfter = HeapInUseKb();
        row.answered = flushed_;
        row.keptKbPerItem = keptKbPerItem;
        rows_.push_back(row);
    }

    int bobLines() {
        ChatPanel* view = form_->chatViewOf(bob_);
        return view == nullptr ? 0 : view->count();
    }
    void settle(int ms) {
        const auto start = SteadyClock::now();
        while (SecondsSince(start) * 1000 < ms) {
            toolkit_.window->pump(10);
        }
    }

    PeerServer& server_;
    const int contacts_;
    const std::string only_;
    HeadlessToolkit toolkit_{"zel-bench-floods"};
    std::unique_ptr<MainForm> form_;
    std::string host_;
    std::string own_;
    std::unique_ptr<ContactPeer> component_;
    std::unique_ptr<ContactPeer> elsewhere_;
    RosterItemInfo* bob_ = nullptr;
    std::vector<Row> rows_;
    // Whether the server answered the last flood's closing query; written
    // by the flood's writer thread before the GUI thread joins it.
    bool flushed_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const auto scaled = [&](int count) { return std::max(1, static_cast<int>(count * scale)); };
    const int resources = scaled(5000);
    const int contacts = scaled(2000);
    const int many = scaled(16000);
    const int strangers = scaled(16000);
    const int chats = scaled(4000);
    const int occupants = scaled(4000);
    // A contact of the roster for each chat; the other floods take the first
    // of them.
    const int rosterSize = std::max(contacts, chats);
    const int longPresences = scaled(10);
    PinToTwoCores();
    // The server holds the rosters in its memory: with its files it writes
    // and reads the user's whole roster again for each request it stores,
    // which for 16,000 strangers would take it half an hour.
    PeerServer server("prosody-resident-rosters");
    if (!server.ok()) {
        std::fprintf(stderr, "no server: %s\n", server.error().c_str());
        return 1;
    }
    Floods floods(server, rosterSize, argc > 2 ? argv[2] : "");
    if (!floods.start()) {
        std::fprintf(stderr, "the login or a peer failed\n");
        return 1;
    }
    std::printf("floods through prosody on loopback, one after another\n");
    // Whether the flood of that name runs, for its check.
    const std::string only = argc > 2 ? argv[2] : "";
    const auto runs = [&](const char* name) {
        return std::string(name).find(only) != std::string::npos;
    };
    const auto presence = [](Floods& f, const std::string& from, const std::string& inner,
                             const char* type = nullptr) {
        std::string stanza = "<presence from='" + from + "' to='" + f.own() + "'";
        if (type != nullptr) {
            stanza += std::string(" type='") + type + "'";
        }
        f.component().Send(stanza + ">" + inner + "</presence>");
    };
    const auto contact = [](Floods& f, int i) { return f.at(Numbered("c", i)) + "/r"; };

    floods.run("presences, one contact's resources", resources * 5, [&](Floods& f) {
        // Online, away, extended away with a status, online again, gone.
        static const char* const inner[] = {"", "<show>away</show>",
                                            "<show>xa</show><status>x</status>", ""};
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < resources; ++i) {
                const std::string from = f.at("res") + Numbered("/r", i);
                if (round == 4) {
                    presence(f, from, "", "unavailable");
                } else {
                    presence(f, from,
                             Numbered("<priority>", i % 10) + "</priority>" + inner[round]);
                }
            }
        }
        f.Flush(f.component());
    });
    floods.run("presences, many contacts", contacts * 3, [&](Floods& f) {
        for (int i = 0; i < contacts; ++i) {
            presence(f, contact(f, i), Numbered("<status>here ", i) + "</status>");
        }
        for (int i = 0; i < contacts; ++i) {
            presence(f, contact(f, i), "<show>away</show>");
        }
        for (int i = 0; i < contacts; ++i) {
            presence(f, contact(f, i), "", "unavailable");
        }
        f.Flush(f.component());
    });
    // Stored while the user is offline, a friend's among them: the server
    // sends them again at her login; she finds the friend and refuses the
    // rest, so that each later login is sent none of them again.
    bool storedAnswered = true;
    for (const int stored : {60, scaled(1000), strangers}) {
        const std::string name = Numbered("requests stored offline, ", stored);
        storedAnswered =
            floods.stored(name.c_str(), stored, floods.at(Numbered("friend", stored))) &&
            storedAnswered;
    }
    if (runs("requests stored offline")) {
        const int again = floods.requestsAtNextLogin();
        std::printf("  the next login is sent none of the requests answered (%d): %s\n", again,
                    again == 0 ? "yes" : "NO");
        storedAnswered = storedAnswered && again == 0;
    }
    // They all wait for the user: a bound a request in place of the memory
    // back.
    floods.run(
        "subscriptions from strangers", strangers,
        [&](Floods& f) {
            for (int i = 0; i < strangers; ++i) {
                f.component().Send("<presence from='" + f.at(Numbered("x", i)) +
                                   "' to='alice@localhost' type='subscribe'/>");
            }
            f.Flush(f.component());
        },
        {}, kGoalKbPerRequest);
    // Sixty strangers of one server, past its bound, then a new address:
    // its request must wait for the user.
    const std::string friendly = floods.at("friend");
    floods.run("a friend after the strangers", 61, [&](Floods& f) {
        for (int i = 0; i < 60; ++i) {
            f.component().Send("<presence from='" + f.at(Numbered("y", i)) +
                               "' to='alice@localhost' type='subscribe'/>");
        }
        f.component().Send("<presence from='" + friendly +
                           "' to='alice@localhost' type='subscribe'/>");
        f.Flush(f.component());
    });
    const RosterItemInfo* asked = floods.form().findContact(String::fromUtf8Bytes(friendly));
    const bool friendWaits =
        !runs("a friend after the strangers") || (asked != nullptr && asked->subscriptionRequest);
    std::printf("  the friend's request waits for the user: %s\n", friendWaits ? "yes" : "NO");
    floods.run("file offers", many, [&](Floods& f) {
        for (int i = 0; i < many; ++i) {
            const std::string sid = Numbered("s", i);
            f.component().Send(
                FileOfferStanza("o" + sid, contact(f, i % contacts), f.own(), sid, "f.txt", "5"));
        }
        f.Flush(f.component());
    });
    const auto message = [](Floods& f, const std::string& from, int i) {
        f.component().Send("<message type='chat' from='" + from + "' to='" + f.own() +
                           Numbered("'><body>message ", i) + "</body></message>");
    };
    floods.run("messages from one contact", many, [&](Floods& f) {
        for (int i = 0; i < many; ++i) {
            message(f, contact(f, 0), i);
        }
        f.Flush(f.component());
    });
    floods.run(
        "chats from many contacts", chats,
        [&](Floods& f) {
            for (int i = 1; i <= chats; ++i) {
                message(f, contact(f, i % rosterSize), i);
            }
            f.Flush(f.component());
        },
        {}, kGoalKbPerChat);
    // A room of the component's server, joined as the user: each occupant
    // writes one private message, every fourth from a nick the room never
    // announced, and the others leave after it.
    const std::string roomJid = floods.at("lounge");
    RoomBookmark& lounge = settings.bookmarkedRooms[String::fromUtf8Bytes(roomJid)];
    lounge.room = "lounge";
    lounge.host = String::fromUtf8Bytes(floods.host());
    lounge.nick = "alice";
    floods.form().roomEntry(String::fromUtf8Bytes(roomJid), lounge);
    floods.form().joinSavedRoom(String::fromUtf8Bytes(roomJid));
    // Four rounds of new nicks, the history on: after each the user opens
    // every private chat of the room and leaves it, and the chats she has
    // seen go past the bound of those who left, with their records and
    // their history files.
    const bool historyWas = settings.historyEnable;
    settings.historyEnable = true;
    const auto historyFiles = [] {
        std::vector<String> names;
        return ListDirectory(HistoryFolder(), names) == 0 ? static_cast<long>(names.size()) : -1;
    };
    const auto seeEveryPrivateChat = [&](Floods& f) {
        const JoinedRoom* room = f.form().joinedRoom(String::fromUtf8Bytes(roomJid));
        if (room == nullptr) {
            return;
        }
        std::vector<String> keys;
        for (const auto& entry : room->occupants) {
            if (f.form().chatViewOf(entry.second.get()) != nullptr) {
                keys.push_back(entry.first);
            }
        }
        for (const String& key : keys) {
            auto it = room->occupants.find(key);
            if (it != room->occupants.end()) {
                f.form().activateTab(String(), it->second.get());
            }
        }
        f.form().activateTab(String(), nullptr);
    };
    std::vector<long> roundHeap;
    std::vector<long> roundFiles;
    int roomRecords = 0;
    int roomChats = 0;
    for (int round = 1; round <= 4; ++round) {
        const std::string name = Numbered("room private messages, round ", round);
        if (!runs(name.c_str())) {
            continue;
        }
        floods.run(
            name.c_str(), occupants,
            [&](Floods& f) {
                const std::string muc =
                    "<x xmlns='http://jabber.org/protocol/muc#user'><item "
                    "affiliation='none' role='participant'/>";
                const auto occupant = [&](int i) {
                    return roomJid + Numbered("/guest ", round) + Numbered(" ", i);
                };
                const auto roomPresence = [&](const std::string& from, const std::string& rest) {
                    f.component().Send("<presence from='" + from + "' to='" + f.own() + "'" + rest);
                };
                roomPresence(roomJid + "/alice",
                             "><x xmlns='http://jabber.org/protocol/muc#user'><item "
                             "affiliation='member' role='participant'/><status "
                             "code='110'/></x></presence>");
                for (int i = 0; i < occupants; ++i) {
                    const bool announced = i % 4 != 0;
                    if (announced) {
                        roomPresence(occupant(i), ">" + muc + "</x></presence>");
                    }
                    f.component().Send(
                        "<message type='chat' from='" + occupant(i) + "' to='" + f.own() +
                        Numbered("'><body>private ", i) +
                        "</body><x xmlns='http://jabber.org/protocol/muc#user'/></message>");
                    if (announced) {
                        roomPresence(occupant(i), " type='unavailable'>" + muc + "</x></presence>");
                    }
                }
                f.Flush(f.component());
            },
            {}, kGoalKbPerChat, seeEveryPrivateChat);
        roundHeap.push_back(floods.lastHeapAfterKb());
        roundFiles.push_back(historyFiles());
        roomRecords = 0;
        roomChats = 0;
        if (const JoinedRoom* room = floods.form().joinedRoom(String::fromUtf8Bytes(roomJid))) {
            for (const auto& entry : room->occupants) {
                ++roomRecords;
                roomChats += floods.form().chatViewOf(entry.second.get()) != nullptr ? 1 : 0;
            }
        }
    }
    settings.historyEnable = historyWas;
    // Every occupant has left or was never announced, and the user has seen
    // every chat: only the last of them, a bounded tail, may keep a record
    // and a chat, and each round ends where the first ended.
    const bool roomBounded = roundHeap.empty() || (roomRecords <= 201 && roomChats <= 200);
    std::printf("  the room keeps %d records, %d private chats (at most 200): %s\n", roomRecords,
                roomChats, roomBounded ? "yes" : "NO");
    const bool roundsEven =
        roundHeap.size() < 2 || (roundHeap.back() - roundHeap.front() <= kGoalKbRounds &&
                                 roundFiles.back() == roundFiles.front());
    if (roundHeap.size() >= 2) {
        std::printf(
            "  after round 1 and round %zu: heap in use %.1f and %.1f MB, %ld and %ld history "
            "files: %s\n",
            roundHeap.size(), roundHeap.front() / 1024.0, roundHeap.back() / 1024.0,
            roundFiles.front(), roundFiles.back(), roundsEven ? "yes" : "NO");
    }
    floods.run("resources, a busy remainder", 132, [&](Floods& f) {
        // A hundred, rising priorities, all but the 32 highest busy; the 32
        // go.
        for (int i = 0; i < 100; ++i) {
            presence(f, f.at("res") + Numbered("/b", i),
                     std::string(i < 68 ? "<show>dnd</show>" : "") + Numbered("<priority>", i) +
                         "</priority>");
        }
        for (int i = 99; i >= 68; --i) {
            presence(f, f.at("res") + Numbered("/b", i), "", "unavailable");
        }
        f.Flush(f.component());
    });
    const RosterItemInfo* busy = floods.form().findContact(String::fromUtf8Bytes(floods.at("res")));
    const bool shownBusy =
        !runs("resources, a busy remainder") || (busy != nullptr && busy->show == ShowDnd);
    std::printf("  the contact shows busy like her best resource left: %s\n",
                shownBusy ? "yes" : "NO");
    // From the user's other session: the server's limit for its component
    // is below the client's.
    std::string oversizedFrom;
    floods.run("oversized stanzas", 3, [&](Floods& f) {
        const std::string body(XmlStreamReader::kDefaultMaxStanzaUnits + 16, 'x');
        oversizedFrom = f.elsewhere().FullJid();
        for (int i = 0; i < 3; ++i) {
            f.elsewhere().Send("<message type='chat' to='" + f.own() + "'><body>" + body +
                               "</body></message>");
        }
        f.Flush(f.elsewhere());
    });
    const bool dropsTold =
        !runs("oversized stanzas") ||
        (!oversizedFrom.empty() &&
         floods.form().getStatus().indexOf(String::fromUtf8Bytes(oversizedFrom)) >= 0);
    std::printf("  the drops are told with their sender: %s\n", dropsTold ? "yes" : "NO");
    floods.run("roster pushes", contacts, [&](Floods& f) {
        for (int i = 0; i < contacts; ++i) {
            f.elsewhere().Send(Numbered("<iq type='set' id='push", i) +
                               "'><query xmlns='jabber:iq:roster'><item jid='pushed" +
                               std::to_string(i) + "@example.net' name='Pushed " +
                               std::to_string(i) + "'/></query></iq>");
        }
        f.Flush(f.elsewhere());
    });
    floods.run("avatars announced", contacts, [&](Floods& f) {
        for (int i = 0; i < contacts; ++i) {
            char hash[41];
            std::snprintf(hash, sizeof hash, "%040x", i + 1);
            presence(f, contact(f, i),
                     std::string("<x xmlns='vcard-temp:x:update'><photo>") + hash + "</photo></x>");
        }
        f.Flush(f.component());
    });
    const std::string longStatus = Repeated("a status text ", 10000);
    floods.run(
        "long names and status texts", longPresences + 2,
        [&](Floods& f) {
            message(f, f.at("long") + "/r", 0);
            for (int i = 0; i < longPresences; ++i) {
                presence(f, f.at("long") + "/r",
                         Numbered("<status>", i) + longStatus + "</status>");
            }
            f.Flush(f.component());
        },
        [&](Floods& f) { f.form().sendPresence(1, String::fromUtf8Bytes(longStatus), 0); });
    floods.form().sendPresence(1, String(), 0);
    const bool met = floods.print();
    floods.end();
    return met && friendWaits && storedAnswered && roomBounded && roundsEven && shownBusy &&
                   dropsTold
               ? 0
               : 1;
}
