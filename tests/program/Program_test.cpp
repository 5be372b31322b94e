// The real program as its user runs it: tools/zelvorant-gui on a virtual X
// display of its own, signed in to the run command's demo server
// (tools/demo_peers.py) with the demo's user folder, driven only by key
// presses, taps and the passage of time. Nothing is installed by a fixture:
// what the program shows is what its own start-up set up. What is on screen
// is read back from screenshots (compared with tests/reference/program-*)
// and from the texts of the last painted frame (ZEL_TEXT_DUMP).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ProgramDemo_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kLoginMs = 15000;
constexpr int kAnswerMs = 10000;
const char kUndefined[] = "UNDEFINED_STRING";
const char kContact[] = "Ada";
const char kGreeting[] = "Hello, I am Ada";
// How soon a message that arrives is on screen: the main form's tick (a
// second) takes it from the call queue and paints it; a little more for a
// loaded machine. Later means it waited for a later paint, or for input.
constexpr int kPaintedMs = 1000 + 300;
constexpr int kReplies = 4;
// How many times a browse is left at once, and how long its late answer is
// watched for: the demo's server answers within a few tenths of a second.
constexpr int kBrowsesLeft = 4;
constexpr int kLateAnswerMs = 5000;

}  // namespace

// Without any input: the contact list with Ada and her presence picture,
// the own status in the title, Ada's greeting on screen as it arrives, and a
// status chosen later in the title at once.
TEST(Program, ShowsWhatArrivesWithoutInput) {
    Demo demo("PocketPC");
    ASSERT_EQ(demo.problem(), "");
    ProgramRun& program = *demo.program;
    ASSERT_TRUE(program.waitFor([&] { return program.shows(kContact); }, kLoginMs))
        << "no contact on screen:" << Joined(program.texts());
    EXPECT_TRUE(program.waitFor([&] { return program.title() == "Available"; }, kLoginMs))
        << "title: " << program.title();
    EXPECT_TRUE(program.waitFor([&] { return program.shows(kGreeting); }, kAnswerMs))
        << "the greeting is not on screen:" << Joined(program.texts());
    ASSERT_TRUE(program.caughtUp(kCaughtUpMs));
    EXPECT_TRUE(program.matchesReference("contacts"));

    // A status chosen on the status form is the title at once.
    ASSERT_TRUE(ChooseFromMenu(program, "F1", {"Presence"})) << Joined(program.texts());
    ASSERT_EQ(program.title(), "Status");
    program.x().key("Return");
    ASSERT_TRUE(program.caughtUp(kCaughtUpMs));
    const std::vector<std::string> shows = program.texts();
    const auto at = [&](const char* label) { return std::find(shows.begin(), shows.end(), label); };
    ASSERT_TRUE(at("Available") < at("Away") && at("Away") != shows.end()) << Joined(shows);
    for (auto step = at("Available"); step != at("Away"); ++step) {
        program.x().key("Down");
    }
    program.x().key("Return");
    ASSERT_TRUE(program.caughtUp(kCaughtUpMs));
    program.x().key("F1");
    EXPECT_TRUE(program.waitFor([&] { return program.title() == "Away"; }, 3000))
        << "title: " << program.title();

    // Ada answers each message at once: her answer is on screen by the
    // tick after it arrived, with no key pressed meanwhile.
    program.x().key("Down");
    program.x().key("Return");
    ASSERT_TRUE(program.caughtUp(kCaughtUpMs));
    std::vector<long> delays;
    for (int i = 1; i <= kReplies; ++i) {
        const std::string text = "ping " + std::to_string(i);
        ASSERT_TRUE(program.x().type(text));
        const auto sent = std::chrono::steady_clock::now();
        program.x().key("Return");
        const bool shown =
            program.waitFor([&] { return program.shows("You wrote: " + text); }, kAnswerMs, 5);
        ASSERT_TRUE(shown) << "no answer to " << text << " on screen:" << Joined(program.texts());
        delays.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - sent)
                                               .count()));
        ASSERT_TRUE(program.caughtUp(kCaughtUpMs));
    }
    const long late =
        std::count_if(delays.begin(), delays.end(), [](long ms) { return ms > kPaintedMs; });
    EXPECT_EQ(late, 0) << "answers on screen after (ms): " << testing::PrintToString(delays)
                       << ", bound " << kPaintedMs;
    std::printf("answers on screen after (ms): %s\n", testing::PrintToString(delays).c_str());
}

namespace {

// Commands of the menus that the walk does not choose, and why: everything
// else reachable from the main form is chosen once.
struct NotWalked {
    const char* label;
    const char* why;
};
const NotWalked kNotWalked[] = {
    {"Exit", "ends the program (the smoke run leaves by it)"},
    {"Log out", "ends the session (its own integration test)"},
};

// Screens the walk shoots without comparing them, and why: what they show
// differs from run to run. An entry ending in " > *" holds for every screen
// reached from its own.
const NotWalked kNotCompared[] = {
    {"Menu > Open chats > Ada", "the time of Ada's greeting"},
    {"Menu > Open chats > Ada > Menu", "the time of Ada's greeting"},
    {"Menu > Options > Contact card > Menu > Choose photo", "the run's own scratch folder"},
    {"Actions > Send file", "the run's own scratch folder"},
    {"Menu > Options > Discovery servers > Menu > Open", "the server's order of its services"},
    {"Menu > Gateway services", "the server's order of its services"},
    {"Menu > Gateway services > *", "the server's order of its services"},
    {"Menu > Options > Traffic", "the bytes of this run's connection"},
    {"Menu > System > About", "this machine's memory"},
    {"Actions > Information", "Ada's resource, new at each login"},
    {"Actions > Information > Menu", "Ada's resource, new at each login"},
    {"Actions > Information > Menu > Copy address", "Ada's resource, new at each login"},
    {"Actions > Information > Menu > Copy address > Menu", "Ada's resource, new at each login"},
};

bool Compared(const std::string& name) {
    for (const NotWalked& entry : kNotCompared) {
        const std::string label = entry.label;
        const bool below = label.size() > 2 && label.compare(label.size() - 2, 2, " *") == 0;
        if (name == label || (below && name.rfind(label.substr(0, label.size() - 1), 0) == 0)) {
            return false;
        }
    }
    return true;
}

bool Walked(const std::string& label) {
    for (const NotWalked& entry : kNotWalked) {
        if (label == entry.label) {
            return false;
        }
    }
    return true;
}

// Walks every command of the main form's menus and its other soft key: each
// chosen by keys from the main form, its screen painted without undefined
// text and shot, then left by Back (Escape), else by the right soft key. A
// screen so reached that has a menu of its own has each of its commands
// chosen the same way, the screen opened anew by the same keys for each.
class Walk {
  public:
    explicit Walk(ProgramRun& program) : program_(program) {}

    void run() {
        home_ = state();
        walkSoftKey(false);
        // The contact menu acts on the selected contact: the first row.
        press("Down");
        walkSoftKey(true);
    }

    // Calls a typed number from the menu: the demo has no calling service,
    // so the number's chat says the call needs one and no call screen rings
    // for nothing; then leaves by Back or the right soft key.
    void placeCall() {
        const std::string menu = program_.softKey(true) == "Menu" ? "F2" : "F1";
        ASSERT_TRUE(ChooseFromMenu(program_, menu, {"Call", "Call a number"}));
        // The number's field takes typing a moment after its dialog shows.
        program_.settle(300, 3000);
        ASSERT_TRUE(program_.x().type("5551234"));
        const std::string call = program_.softKey(false);
        EXPECT_EQ(call, "Call");
        press("F1");
        program_.settle(1000, 5000);
        EXPECT_TRUE(program_.shows("calling")) << Joined(program_.texts());
        EXPECT_FALSE(program_.shows("Calling...")) << Joined(program_.texts());
        ++count_;
        leave("the refused call");
    }

  private:
    // The soft key's menu, every command of it and of its submenus; or,
    // when the key opens a screen, that screen.
    void walkSoftKey(bool right) {
        const std::string label = program_.softKey(right);
        if (label.empty() || label == " ") {
            return;
        }
        const std::string key = right ? "F2" : "F1";
        const std::vector<std::string> items = submenu({key});
        if (items.empty()) {
            check("soft key " + label, {key});
            return;
        }
        if (label == "Menu") {
            homeMenu_ = items;
        }
        expectDefined(label, items);
        expectLabelled(label, items);
        for (size_t i = 0; i < items.size(); ++i) {
            if (!Walked(items[i])) {
                continue;
            }
            std::vector<std::string> keys = {key};
            keys.insert(keys.end(), i, "Down");
            keys.push_back("Return");
            const std::vector<std::string> inner = submenu(keys);
            expectDefined(items[i], inner);
            expectLabelled(items[i], inner);
            if (inner.empty()) {
                check(label + " > " + items[i], keys);
                continue;
            }
            for (size_t j = 0; j < inner.size(); ++j) {
                if (Walked(inner[j])) {
                    std::vector<std::string> path = keys;
                    path.insert(path.end(), j, "Down");
                    path.push_back("Return");
                    sequence(path);
                    check(label + " > " + items[i] + " > " + inner[j], path);
                }
            }
        }
    }

    std::string state() const {
        return program_.title() + " | " + program_.softKey(false) + " | " + program_.softKey(true);
    }

    // A quiet screen, not only the program's answer: what a screen asks
    // the server may change the screen (and the menu the next keys meet)
    // after the keys, and the references were taken so.
    void press(const std::string& key) {
        program_.x().key(key);
        program_.settle(300, 3000);
    }

    void sequence(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            program_.x().key(key);
        }
        program_.settle(300, 3000);
    }

    // Keys that only open or close menus ask the server nothing: the
    // program's answer to them is all there is to wait for.
    void menuKeys(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            program_.x().key(key);
        }
        ASSERT_TRUE(program_.caughtUp(kCaughtUpMs))
            << "no answer to " << testing::PrintToString(keys);
    }

    // Chooses the item at the end of keys; when it opens a submenu (the
    // frame before stays as it was, with items added), the submenu's items,
    // the menus closed again; else nothing, the command's screen shown.
    std::vector<std::string> submenu(const std::vector<std::string>& keys) {
        std::vector<std::string> opening(keys.begin(), keys.end() - 1);
        menuKeys(opening);
        const std::vector<std::string> before = WithoutSoftKeys(program_.texts());
        press(keys.back());
        const std::vector<std::string> after = WithoutSoftKeys(program_.texts());
        const bool kept =
            after.size() > before.size() && std::equal(before.begin(), before.end(), after.begin());
        if (!kept) {
            return {};
        }
        // The menu and, when it was chosen from one, the menu above it.
        for (int menus = opening.empty() ? 1 : 2; menus > 0; --menus) {
            menuKeys({"Escape"});
        }
        EXPECT_EQ(state(), home_) << "Back did not close the menus";
        return std::vector<std::string>(after.begin() + static_cast<long>(before.size()),
                                        after.end());
    }

    void expectDefined(const std::string& name, const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            EXPECT_EQ(text.find(kUndefined), std::string::npos)
                << name << ": undefined text on screen:" << Joined(texts);
        }
    }

    // A menu's items and a screen's caption each say something.
    static bool Blank(const std::string& text) {
        return text.find_first_not_of(" \t") == std::string::npos;
    }
    void expectLabelled(const std::string& name, const std::vector<std::string>& items) {
        for (const std::string& item : items) {
            EXPECT_FALSE(Blank(item)) << name << ": a blank menu item in" << Joined(items);
        }
    }

    // The screen the command opened (by keys from the main form): painted,
    // every text defined, shot; its own menu's commands chosen; then left.
    void check(const std::string& name, const std::vector<std::string>& keys) {
        const std::vector<std::pair<bool, std::vector<std::string>>> menus = look(name);
        leave(name);
        for (const auto& [right, items] : menus) {
            for (size_t i = 0; i < items.size(); ++i) {
                if (!Walked(items[i])) {
                    continue;
                }
                // The screen first (it may wait for an answer), then its menu.
                sequence(keys);
                std::vector<std::string> choice = {right ? "F2" : "F1"};
                choice.insert(choice.end(), i, "Down");
                choice.push_back("Return");
                sequence(choice);
                look(name + " > Menu > " + items[i]);
                leave(name + " > Menu > " + items[i]);
            }
        }
    }

    // What a chosen command shows: painted, every text defined, a way back,
    // shot. The items of the screen's own menus (by the soft key that opens
    // each), but for the main form's menu, whose commands the walk chooses
    // from the main form itself.
    std::vector<std::pair<bool, std::vector<std::string>>> look(const std::string& name) {
        ++count_;
        const std::vector<std::string> shown = program_.texts();
        expectDefined(name, shown);
        EXPECT_GT(shown.size(), 2u) << name << ": nothing painted";
        EXPECT_FALSE(Blank(program_.title())) << name << ": a blank caption:" << Joined(shown);
        // Without a hardware Back key (a touch device) the right soft key leaves.
        const std::string right = program_.softKey(true);
        EXPECT_TRUE(right != "" && right != " ") << name << ": no right soft key";
        shoot(name);
        return checkMenus(name);
    }

    // The screen against its reference (program-walk-<platform>-<name>), so
    // that a broken layout fails; only shot when what it shows changes from
    // run to run.
    void shoot(const std::string& name) {
        std::string slug;
        for (char c : name) {
            const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0;
            if (plain) {
                slug += c;
            } else if (!slug.empty() && slug.back() != '-') {
                slug += '-';
            }
        }
        const std::string shot = "walk-" + program_.platform() + "-" + slug;
        std::printf("%s: %s\n", shot.c_str(), name.c_str());
        if (Compared(name)) {
            EXPECT_TRUE(program_.matchesReference(shot)) << name;
        } else {
            program_.screenshot(shot);
        }
    }

    // A screen's own menus: each opens on its soft key with defined items and
    // Back closes it again, the screen staying; their items.
    std::vector<std::pair<bool, std::vector<std::string>>> checkMenus(const std::string& name) {
        std::vector<std::pair<bool, std::vector<std::string>>> menus;
        for (bool right : {false, true}) {
            if (program_.softKey(right) != "Menu" || state() == home_) {
                continue;
            }
            const std::string screen = state();
            const std::vector<std::string> before = program_.texts();
            menuKeys({right ? "F2" : "F1"});
            const std::vector<std::string> items = Added(before, program_.texts());
            EXPECT_FALSE(items.empty()) << name << ": its menu shows nothing";
            expectDefined(name + " > Menu", items);
            expectLabelled(name + " > Menu", items);
            shoot(name + " > Menu");
            menuKeys({"Escape"});
            EXPECT_EQ(state(), screen) << name << ": Back did not close its menu";
            const bool mainMenu =
                std::all_of(homeMenu_.begin(), homeMenu_.end(), [&](const std::string& item) {
                    return std::find(items.begin(), items.end(), item) != items.end();
                });
            if (!mainMenu) {
                menus.emplace_back(right, items);
            }
        }
        return menus;
    }

    void leave(const std::string& name) {
        // Back as often as a call screen over its chat needs, then the
        // right soft key (a menu it opens is closed by the Back after it).
        for (const char* key : {"Escape", "Escape", "Escape", "F2", "Escape"}) {
            if (state() == home_) {
                return;
            }
            press(key);
        }
        if (state() == home_) {
            return;
        }
        ADD_FAILURE() << name << ": neither Back nor the right soft key leads back to the "
                      << "main form; now " << state() << ", at home " << home_;
    }

    ProgramRun& program_;
    std::string home_;
    std::vector<std::string> homeMenu_;  // the main form's menu, from the list
    int count_ = 0;
};

}  // namespace

TEST(Program, EveryMenuCommandOpensADefinedScreenThatCanBeLeft) {
    for (const char* platform : {"PocketPC", "SmartPhone"}) {
        SCOPED_TRACE(platform);
        Demo demo(platform);
        ASSERT_EQ(demo.problem(), "");
        ProgramRun& program = *demo.program;
        ASSERT_TRUE(program.waitFor([&] { return program.shows(kContact); }, kLoginMs))
            << Joined(program.texts());
        program.settle();
        // The PocketPC main form is compared by ShowsWhatArrivesWithoutInput.
        if (std::string(platform) != "PocketPC") {
            EXPECT_TRUE(program.matchesReference("main-" + std::string(platform)));
        }
        Walk walk(program);
        walk.run();
        walk.placeCall();
    }
}

// Return on the server in Discovery servers and Back at once: the server's
// answer, a moment later, opens nothing over "Discovery servers", try after
// try. Left alone, the same browse opens the server's list.
TEST(Program, ABrowseLeftAtOnceNeverOpensItsListLater) {
    Demo demo("PocketPC");
    ASSERT_EQ(demo.problem(), "");
    ProgramRun& program = *demo.program;
    ASSERT_TRUE(program.waitFor([&] { return program.shows(kContact); }, kLoginMs))
        << Joined(program.texts());
    // Ada's greeting comes as a notice over the list a moment after her row.
    ASSERT_TRUE(program.waitFor([&] { return program.shows(kGreeting); }, kAnswerMs))
        << Joined(program.texts());
    ASSERT_TRUE(program.caughtUp(kCaughtUpMs));
    const std::string menu = program.softKey(true) == "Menu" ? "F2" : "F1";
    ASSERT_TRUE(ChooseFromMenu(program, menu, {"Options", "Discovery servers"}))
        << Joined(program.texts());
    const std::string servers = program.title();
    ASSERT_EQ(servers, "Discovery servers");
    ASSERT_TRUE(program.shows("localhost")) << Joined(program.texts());
    const auto listShown = [&] { return program.title() != servers; };
    for (int attempt = 1; attempt <= kBrowsesLeft; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        program.x().key("Return");
        program.x().key("Escape");
        ASSERT_TRUE(program.caughtUp(kCaughtUpMs));
        ASSERT_EQ(program.title(), servers) << Joined(program.texts());
        EXPECT_FALSE(program.waitFor(listShown, kLateAnswerMs))
            << "the late answer opened:" << Joined(program.texts());
    }
    program.x().key("Return");
    EXPECT_TRUE(program.waitFor(listShown, kLateAnswerMs)) << Joined(program.texts());
}

namespace {

// The demo with its program not started yet: a test changes its user folder
// or its environment first.
DemoSetup NotStarted() {
    DemoSetup setup;
    setup.started = false;
    return setup;
}

// How many logins the program has tried so far, by its own log.
int Attempts(const std::string& log, const std::string& code) {
    int count = 0;
    const std::string line = "login failed, " + code;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

// A wrong password: the account page says so, and no further login follows.
TEST(Program, WrongPasswordOpensTheAccountPageWithoutRetrying) {
    Demo demo("PocketPC", NotStarted());
    ASSERT_EQ(demo.problem(), "");
    const std::string settingsFile = demo.peers.home() + "/settings.txt";
    std::string stored = ReadFile(settingsFile);
    const std::string password = "password='" + demo.peers.value("demo_password") + "'";
    ASSERT_NE(stored.find(password), std::string::npos);
    stored.replace(stored.find(password), password.size(), "password='not-the-password'");
    ASSERT_TRUE(WriteFile(settingsFile, stored));
    demo.program = demo.start();
    ProgramRun& program = *demo.program;
    EXPECT_TRUE(
        program.waitFor([&] { return program.shows("Wrong user name or password"); }, kLoginMs))
        << Joined(program.texts());
    std::this_thread::sleep_for(std::chrono::seconds(8));
    EXPECT_EQ(Attempts(program.log(), "-14001"), 1) << program.log();
    program.screenshot("wrong-password");
}

// A server whose certificate the program does not trust: the reconnect line
// says so, and the attempts follow the back-off table (at once, then after
// 3, 5 and 10 s), not one a second.
TEST(Program, UntrustedCertificateIsToldAndBacksOff) {
    Demo demo("PocketPC", NotStarted());
    ASSERT_EQ(demo.problem(), "");
    // The system's authorities only: the demo's own is not among them.
    demo.program = demo.start({}, {{"SSL_CERT_FILE", ""}});
    ProgramRun& program = *demo.program;
    EXPECT_TRUE(program.waitFor(
        [&] { return program.shows("The server's certificate is not trusted"); }, kLoginMs))
        << Joined(program.texts());
    program.screenshot("untrusted-certificate");
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const int attempts = Attempts(program.log(), "-14014");
    EXPECT_GE(attempts, 2) << program.log();
    EXPECT_LE(attempts, 5) << program.log();
}

}  // namespace ZEL_TEST_FILE
}  // namespace
