// The keys of the device pressed inside every screen the program reaches,
// not only the ones that open and leave it: a seeded walk of short random
// sequences of the device's keys and pointer taps, in each screen of the
// main form's menus, on the main list, in an empty chat, in a chat with
// messages, on a call screen, on each settings page and on the main list
// with no contact online.
// It fails when the program dies, when a sanitizer reports (run it against
// the client built with AddressSanitizer: ZEL_TEST_PROGRAM, or the sanitizer
// tree's own build of this suite), or when a screen does not answer a key
// within a second; the message holds the seed and the keys that led there.
// ZEL_WALK_SEED repeats a walk; ZEL_WALK_KEYS sets how many keys each screen
// gets after the arrows (6 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ProgramDemo_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kLoginMs = 15000;
constexpr int kGreetingMs = 10000;
// How soon a screen answers a key: the frame painted after it.
constexpr int kAnswerMs = 1000;
constexpr int kDefaultKeys = 6;
const char kContact[] = "Ada";
const char kGreeting[] = "Hello, I am Ada";
// A step of the walk that is a tap: at the place the walk draws.
const char kTap[] = "tap";

// The device's keys as X key names, and how often the walk picks each:
// arrows, fire, both soft keys, Back, Backspace, digits, star, hash, talk
// and end; and the pointer. The keys that move in a screen come most often,
// as under a user's thumb.
struct WalkKey {
    const char* name;
    int weight;
};
const WalkKey kKeys[] = {
    {"Up", 4}, {"Down", 4},     {"Left", 3},       {"Right", 3}, {"Return", 3}, {"F1", 2},
    {"F2", 2}, {"Escape", 1},   {"BackSpace", 1},  {"0", 1},     {"1", 1},      {"2", 1},
    {"3", 1},  {"4", 1},        {"5", 1},          {"6", 1},     {"7", 1},      {"8", 1},
    {"9", 1},  {"asterisk", 1}, {"numbersign", 1}, {"F3", 1},    {"F4", 1},     {kTap, 3},
};
// Each screen first gets each arrow twice, Up and Down before Left and
// Right (which may turn to another tab or chat), each pair in an order the
// seed draws: an empty, a short and a long list all meet a second step past
// their end.
const char* const kArrows[][2] = {{"Up", "Down"}, {"Left", "Right"}};

unsigned WalkSeed() {
    const char* given = std::getenv("ZEL_WALK_SEED");
    return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                            : std::random_device()();
}

int KeysPerScreen() {
    const char* given = std::getenv("ZEL_WALK_KEYS");
    return given != nullptr ? std::max(1, std::atoi(given)) : kDefaultKeys;
}

// FNV-1a: the same name gives the same walk in every build.
uint32_t NameHash(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (char c : name) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return hash;
}

std::string Spelled(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) {
        text += (text.empty() ? "" : " ") + key;
    }
    return text;
}

// Walks one platform's screens. The program may end on the way by its own
// Exit or lose its window to Hide: then it starts again and the walk goes on;
// any other end, a sanitizer's report or a key without an answer fails.
class KeyWalk {
  public:
    KeyWalk(Demo& demo, unsigned seed) : demo_(demo), seed_(seed), keys_(KeysPerScreen()) {}

    bool failed() const { return failed_; }

    // Waits for the signed-in main form with Ada and her greeting on it.
    bool ready() {
        ProgramRun& program = *demo_.program;
        if (offline_) {
            program.waitFor([&] { return !program.softKey(true).empty(); }, kLoginMs);
        } else if (!program.waitFor([&] { return program.shows(kContact); }, kLoginMs)) {
            return false;
        } else {
            program.waitFor([&] { return program.shows(kGreeting); }, kGreetingMs);
        }
        program.settle();
        home_ = state();
        return true;
    }

    // The main list itself, then every command of the main form's menus.
    void walkMenus() {
        // Every command found first, on a new start: the keys of one screen
        // may change what the menus hold (a view, the language).
        restart("the menus are read on a new start");
        std::vector<std::pair<std::string, std::vector<std::string>>> screens;
        for (bool right : {false, true}) {
            const std::string key = right ? "F2" : "F1";
            // The contact menu acts on the selected contact: the first row.
            const std::vector<std::string> select =
                right ? std::vector<std::string>{"Down"} : std::vector<std::string>{};
            const std::string label = program().softKey(right);
            std::vector<std::string> opening = select;
            opening.push_back(key);
            const std::vector<std::string> items = menuItems(opening);
            if (!right && items.empty()) {
                ADD_FAILURE() << "the main form's menu shows nothing:" << Joined(program().texts());
            }
            for (size_t i = 0; i < items.size(); ++i) {
                std::vector<std::string> item = opening;
                item.insert(item.end(), i, "Down");
                item.push_back("Return");
                const std::vector<std::string> inner = menuItems(item);
                if (inner.empty()) {
                    screens.emplace_back(label + " > " + items[i], item);
                }
                for (size_t j = 0; j < inner.size(); ++j) {
                    std::vector<std::string> path = item;
                    path.insert(path.end(), j, "Down");
                    path.push_back("Return");
                    screens.emplace_back(label + " > " + items[i] + " > " + inner[j], path);
                }
            }
        }
        walk("main list", {});
        for (const auto& [name, keys] : screens) {
            walk(name, keys);
        }
    }

    // A chat with a number that has no message yet.
    void walkEmptyChat() {
        if (!openFromMenu({"Call", "Chat with a number"})) {
            return;
        }
        std::vector<std::string> opening = {menuKey(), "Call", "Chat with a number"};
        program().x().type("5551234");
        program().x().key("F1");
        program().settle(300, 3000);
        opening.insert(opening.end(), {"5551234", "F1"});
        walkHere("empty chat", opening);
    }

    // A call placed to a typed number.
    void walkCall() {
        if (!openFromMenu({"Call", "Call a number"})) {
            return;
        }
        program().x().type("5551234");
        program().x().key("F1");
        program().settle(1000, 5000);
        walkHere("call screen", {menuKey(), "Call", "Call a number", "5551234", "F1"});
    }

    // Each page of the settings, opened from their list.
    void walkSettings() {
        if (!openFromMenu({"System", "Settings"})) {
            return;
        }
        std::vector<std::string> pages = WithoutSoftKeys(program().texts());
        if (!pages.empty()) {
            pages.erase(pages.begin());  // the caption
        }
        for (size_t i = 0; i < pages.size() && !failed_; ++i) {
            if (!openFromMenu({"System", "Settings"})) {
                return;
            }
            std::vector<std::string> opening = {menuKey(), "System", "Settings"};
            for (size_t down = 0; down < i; ++down) {
                program().x().key("Down");
                opening.push_back("Down");
            }
            program().x().key("Return");
            opening.push_back("Return");
            program().settle(200, 3000);
            walkHere("Settings > " + pages[i], opening);
        }
    }

    // The main list and the contact's chat with the contact gone offline.
    void walkOffline() {
        demo_.peers.stopContact();
        offline_ = true;
        goHome();
        program().waitFor([&] { return !program().shows(kContact); }, kGreetingMs);
        walk("main list, no contact online", {});
        walk("offline contact's chat", {"Down", "Return"});
    }

  private:
    ProgramRun& program() { return *demo_.program; }

    // Chooses the command at the end of labels from the main form's menu;
    // when keys walked before changed the menu (its language, the view
    // shown), from a new start.
    bool openFromMenu(const std::vector<std::string>& labels) {
        for (int attempt = 0; attempt < 2 && !failed_; ++attempt) {
            if (attempt > 0) {
                restart("the menu has no " + Spelled(labels));
            }
            goHome();
            if (ChooseFromMenu(program(), menuKey(), labels)) {
                return true;
            }
        }
        if (!failed_) {
            ADD_FAILURE() << "no " << Spelled(labels)
                          << " in the menu:" << Joined(program().texts());
        }
        return false;
    }

    void restart(const std::string& why) {
        std::printf("key walk, %s: starting the program again (%s)\n", demo_.platform.c_str(),
                    why.c_str());
        demo_.restart();
        sinceStart_.clear();
        ready();
    }

    // The title and the soft keys: the main list's tell it from a chat's.
    std::string state() {
        return program().title() + " | " + program().softKey(false) + " | " +
               program().softKey(true);
    }

    bool atHome() { return program().x().hasWindow() && state() == home_; }

    // The soft key that opens the main form's menu.
    std::string menuKey() { return program().softKey(true) == "Menu" ? "F2" : "F1"; }

    // The items of the menu that the keys open from the main form, the menus
    // closed again; none when the keys open a screen instead (left again).
    std::vector<std::string> menuItems(const std::vector<std::string>& keys) {
        goHome();
        std::vector<std::string> opening(keys.begin(), keys.end() - 1);
        for (const std::string& key : opening) {
            program().x().key(key);
        }
        program().settle(200, 3000);
        const std::vector<std::string> before = WithoutSoftKeys(program().texts());
        program().x().key(keys.back());
        program().settle(200, 3000);
        const std::vector<std::string> after = WithoutSoftKeys(program().texts());
        const bool kept =
            after.size() > before.size() && std::equal(before.begin(), before.end(), after.begin());
        goHome();
        return kept ? std::vector<std::string>(after.begin() + static_cast<long>(before.size()),
                                               after.end())
                    : std::vector<std::string>();
    }

    // Opens the screen by keys from the main form and walks it.
    void walk(const std::string& name, const std::vector<std::string>& opening) {
        if (failed_) {
            return;
        }
        goHome();
        for (const std::string& key : opening) {
            program().x().key(key);
        }
        program().settle(200, 3000);
        walkHere(name, opening);
    }

    // The random keys in the screen on show; then back to the main form.
    void walkHere(const std::string& name, const std::vector<std::string>& opening) {
        if (failed_) {
            return;
        }
        std::mt19937 random(seed_ ^ NameHash(demo_.platform + ": " + name));
        std::vector<int> weights;
        for (const WalkKey& key : kKeys) {
            weights.push_back(key.weight);
        }
        std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
        std::uniform_int_distribution<int> across(0, 239);
        std::uniform_int_distribution<int> down(0, 319);
        std::bernoulli_distribution twice(0.5);
        std::vector<std::string> steps;
        for (const auto& pair : kArrows) {
            std::vector<std::string> arrows(std::begin(pair), std::end(pair));
            std::shuffle(arrows.begin(), arrows.end(), random);
            for (const std::string& arrow : arrows) {
                steps.insert(steps.end(), 2, arrow);
            }
        }
        for (int step = 0; step < keys_; ++step) {
            std::string key = kKeys[pick(random)].name;
            if (key == kTap) {
                key = "tap(" + std::to_string(across(random)) + "," + std::to_string(down(random)) +
                      ")";
            }
            steps.insert(steps.end(), twice(random) ? 2 : 1, key);
        }
        std::vector<std::string> pressed;
        sinceStart_.push_back("[" + name + "]");
        for (const std::string& key : steps) {
            // Back on the main form sends the program to the background.
            if (key == "Escape" && atHome()) {
                continue;
            }
            pressed.push_back(key);
            sinceStart_.push_back(key);
            const int frames = program().frames();
            int x = 0;
            int y = 0;
            if (std::sscanf(key.c_str(), "tap(%d,%d)", &x, &y) == 2) {
                program().x().tap(x, y);
            } else {
                program().x().key(key);
            }
            if (!answered(name, opening, pressed, frames)) {
                return;
            }
        }
        std::printf("key walk, %s, %s: %s\n", demo_.platform.c_str(), name.c_str(),
                    Spelled(pressed).c_str());
        goHome();
    }

    // Whether the program still runs, without a report, and painted after
    // the last key; else the failure, with what led to it.
    bool answered(const std::string& name, const std::vector<std::string>& opening,
                  const std::vector<std::string>& pressed, int frames) {
        ProgramRun& run = program();
        // The window painted again after the key: the key was handled. A
        // key may have hidden the window (the end key, Hide): nothing to ask.
        const bool shown = run.x().expose();
        const bool painted = !shown || run.waitForFrameAfter(frames, kAnswerMs);
        std::string fault;
        if (run.crashed()) {
            fault = "the program " + run.ended();
        } else if (!run.sanitizerReport().empty()) {
            fault = "a sanitizer report";
        } else if (!painted && run.ended().empty()) {
            fault = "no answer within " + std::to_string(kAnswerMs) + " ms";
        }
        if (fault.empty()) {
            return true;
        }
        failed_ = true;
        ADD_FAILURE() << "key walk, seed " << seed_ << " (ZEL_WALK_SEED=" << seed_ << "), "
                      << demo_.platform << ", " << name << ": " << fault
                      << "\n  opened from the main form by: " << Spelled(opening)
                      << "\n  then pressed: " << Spelled(pressed)
                      << "\n  every key since the program started: " << Spelled(sinceStart_)
                      << "\n  the screen last painted:" << Joined(run.texts())
                      << "\n  the program's output:\n"
                      << run.log();
        return false;
    }

    // Back to the main form: Back, the right soft key, the end key; else
    // the program starts again (it ended by its Exit, hid its window, or the
    // keys went somewhere Back does not leave).
    void goHome() {
        if (failed_) {
            return;
        }
        for (const char* key : {"", "Escape", "Escape", "Escape", "F2", "Escape", "F4", "Escape"}) {
            if (*key != '\0') {
                program().x().key(key);
                program().settle(200, 2000);
            }
            if (!program().ended().empty() || atHome()) {
                break;
            }
        }
        if (!program().crashed() && program().ended().empty() && atHome()) {
            return;
        }
        if (program().crashed() || !program().sanitizerReport().empty()) {
            answered("leaving", {}, {"Escape", "F2", "F4"}, program().frames());
            return;
        }
        restart(program().ended().empty() ? "it did not come back to its main form"
                                          : program().ended());
    }

    Demo& demo_;
    unsigned seed_;
    int keys_;
    std::string home_;  // the main list's state
    std::vector<std::string> sinceStart_;
    bool failed_ = false;
    bool offline_ = false;  // the contact's client was ended
};

}  // namespace

// The whole walk on one platform, from a fresh demo.
void WalkEveryScreen(const char* platform) {
    const unsigned seed = WalkSeed();
    std::printf("key walk seed %u (ZEL_WALK_SEED=%u repeats it)\n", seed, seed);
    Demo demo(platform);
    ASSERT_EQ(demo.problem(), "");
    KeyWalk walk(demo, seed);
    ASSERT_TRUE(walk.ready()) << Joined(demo.program->texts());
    walk.walkEmptyChat();
    walk.walkCall();
    // The menus last but for the contact going offline: they end the
    // session (Log out), the program (Exit) and remove the contact.
    walk.walkSettings();
    walk.walkMenus();
    walk.walkOffline();
}

TEST(KeyWalk, EveryScreenAnswersEveryKeyOnPocketPC) {
    WalkEveryScreen("PocketPC");
}

TEST(KeyWalk, EveryScreenAnswersEveryKeyOnSmartPhone) {
    WalkEveryScreen("SmartPhone");
}

}  // namespace ZEL_TEST_FILE
}  // namespace
