// The keys of the device pressed inside every screen the program reaches,
// not only the ones that open and leave it: each screen of the main form's
// menus, the main list, an empty chat, a chat with messages, a call screen,
// each settings page, the file browser of Send file and the forms it leads
// to, the service browser with the server's services and the room join form
// reached through it, and the main list with no contact online. Each screen
// first gets every key of the device once, each from a fresh state of that
// screen (a table of screen by key); then a seeded walk of short random
// sequences of keys and pointer taps. On the touch platform each row of the
// main list is tapped too while it shows an unread message and a notice.
// It fails when the program dies, when a sanitizer reports (run it against
// the client built with AddressSanitizer: ZEL_TEST_PROGRAM, or the sanitizer
// tree's own build of this suite), or when a screen does not answer a key
// within a second; the message holds the seed and the keys that led there.
// ZEL_WALK_SEED repeats a walk; ZEL_WALK_KEYS sets how many random keys each
// screen gets after the arrows (6 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramDemo_support.h"
#include "platform/gui/PaintBuffer.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kLoginMs = 15000;
constexpr int kGreetingMs = 10000;
// How soon a screen answers a key: the frame painted after it.
constexpr int kAnswerMs = 1000;
// How long a screen stays unpainted before the walk takes it as still.
constexpr int kStillMs = 150;
// A notice on the main list stays 15 s; a little more for a loaded machine.
constexpr int kNoticeGoneMs = 15000 + 5000;
constexpr int kDefaultKeys = 6;
const char kContact[] = "Ada";
const char kGreeting[] = "Hello, I am Ada";
// What the contact writes when poked (tools/demo_peers.py NEWS).
const char kNews[] = "Some news from Ada";
// A step of the walk that is a tap: at the place the walk draws.
const char kTap[] = "tap";
// The number the call and the empty chat are opened with.
const char kNumber[] = "5551234";

// Every key of the device: arrows, fire, both soft keys, Back, Backspace,
// digits, star, hash, talk, end, the alternative select, the further
// navigation key and the call volume keys.
const char* const kDeviceKeys[] = {
    "Up", "Down",     "Left",       "Right", "Return", "F1", "F2", "Escape", "BackSpace",
    "0",  "1",        "2",          "3",     "4",      "5",  "6",  "7",      "8",
    "9",  "asterisk", "numbersign", "F3",    "F4",     "F5", "F6", "F7",     "F8",
};

// The rows of the main list lie between the title bar and the soft-key bar
// of the 240 x 320 window; a tap every few pixels down its middle meets each.
constexpr int kTapX = 120;
constexpr int kTapTop = 20;
constexpr int kTapBottom = 292;
constexpr int kTapStep = 6;

// The device's keys as X key names, and how often the random walk picks
// each: arrows, fire, both soft keys, Back, Backspace, digits, star, hash,
// talk and end; and the pointer. The keys that move in a screen come most
// often, as under a user's thumb.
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
// Each screen's random walk first gets each arrow twice, Up and Down before
// Left and Right (which may turn to another tab or chat), each pair in an
// order the seed draws: an empty, a short and a long list all meet a second
// step past their end.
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

std::vector<std::string> Then(std::vector<std::string> keys, const std::vector<std::string>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// The keys that type a number: its digits.
std::vector<std::string> Typed(const std::string& number) {
    std::vector<std::string> keys;
    for (char digit : number) {
        keys.emplace_back(1, digit);
    }
    return keys;
}

// Where in the rows of a screen (its texts, the caption and the soft keys
// left out) the first one holding part is; -1 when none does.
int RowHolding(const std::vector<std::string>& texts, const std::string& part) {
    const std::vector<std::string> rows = WithoutSoftKeys(texts);
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].find(part) != std::string::npos) {
            return static_cast<int>(i) - 1;
        }
    }
    return -1;
}

// A screen of the walk, and the keys that open it from the main list.
struct Place {
    std::string name;
    std::vector<std::string> opening;
    // How long it stays unpainted once open: longer where it waits for the
    // server or the call engine.
    int quietMs = 200;
};

// What a screen shows: its texts and its pixels. A key after which both are
// as before left the screen as it was.
struct Look {
    std::vector<std::string> texts;
    std::vector<uint32_t> pixels;
    bool operator==(const Look&) const = default;
};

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
        std::vector<Place> places = {{"main list", {}}};
        for (bool right : {false, true}) {
            const std::string key = right ? "F2" : "F1";
            // The contact menu acts on the selected contact: the first row.
            const std::vector<std::string> select =
                right ? std::vector<std::string>{"Down"} : std::vector<std::string>{};
            const std::string label = program().softKey(right);
            const std::vector<std::string> opening = Then(select, {key});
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
                    places.push_back({label + " > " + items[i], item});
                }
                for (size_t j = 0; j < inner.size(); ++j) {
                    std::vector<std::string> path = item;
                    path.insert(path.end(), j, "Down");
                    path.push_back("Return");
                    places.push_back({label + " > " + items[i] + " > " + inner[j], path});
                }
            }
        }
        for (const Place& place : places) {
            walk(place);
        }
    }

    // A chat with a number that has no message yet.
    void walkEmptyChat() {
        const std::vector<std::string> menu = menuKeys({menuKey()}, {"Call", "Chat with a number"});
        if (!menu.empty()) {
            walk({"empty chat", Then(Then(menu, Typed(kNumber)), {"F1"}), 300});
        }
    }

    // A call placed to a typed number.
    void walkCall() {
        const std::vector<std::string> menu = menuKeys({menuKey()}, {"Call", "Call a number"});
        if (!menu.empty()) {
            walk({"call screen", Then(Then(menu, Typed(kNumber)), {"F1"}), 1000});
        }
    }

    // Each page of the settings, opened from their list.
    void walkSettings() {
        const std::vector<std::string> list = menuKeys({menuKey()}, {"System", "Settings"});
        if (list.empty() || !open({"Settings", list})) {
            return;
        }
        std::vector<std::string> pages = WithoutSoftKeys(program().texts());
        if (!pages.empty()) {
            pages.erase(pages.begin());  // the caption
        }
        for (size_t i = 0; i < pages.size() && !failed_; ++i) {
            std::vector<std::string> page = list;
            page.insert(page.end(), i, "Down");
            page.push_back("Return");
            walk({"Settings > " + pages[i], page});
        }
    }

    // The file browser that Send file opens over the main list chooses a
    // file for the form under it; from that form, the browser again.
    void walkSendFile() {
        const std::vector<std::string> browser =
            menuKeys({"Down", contactMenuKey()}, {"Send file"});
        // The browser opens in the program's empty home; the folder above
        // holds the program's log.
        const std::vector<std::string> above = Then(browser, {"Return"});
        if (browser.empty()) {
            return;
        }
        walk({"file browser with files", above});
        if (!open({"file browser with files", above})) {
            return;
        }
        const int file = RowHolding(program().texts(), "program.log");
        if (file < 0) {
            ADD_FAILURE() << "no program.log in the file browser:" << Joined(program().texts());
            return;
        }
        std::vector<std::string> form = above;
        form.insert(form.end(), static_cast<size_t>(file), "Down");
        form.push_back("Return");
        walk({"Send file form", form});
        // Fire on the form's first row, the file, opens the browser from it.
        walk({"Send file form > file browser", Then(form, {"Up", "Up", "Up", "Return"})});
    }

    // The service browser on the server's services, the room service's
    // browser reached from its row, and the join form from that one.
    void walkServices() {
        const std::vector<std::string> services = menuKeys({menuKey()}, {"Gateway services"});
        if (services.empty()) {
            return;
        }
        walk({"service browser", services, 500});
        // The server's order of its services is its own: the rows are read
        // on screen.
        if (!open({"service browser", services, 500})) {
            return;
        }
        const int room = RowHolding(program().texts(), "conference.localhost");
        if (room < 0) {
            ADD_FAILURE() << "no room service in the browser:" << Joined(program().texts());
            return;
        }
        std::vector<std::string> rooms = services;
        rooms.insert(rooms.end(), static_cast<size_t>(room), "Down");
        rooms.push_back("Return");
        walk({"room service browser", rooms, 500});
        if (!open({"room service browser", rooms, 500})) {
            return;
        }
        const int join = RowHolding(program().texts(), "Join");
        if (join < 0) {
            ADD_FAILURE() << "no Join in the room service's browser:" << Joined(program().texts());
            return;
        }
        std::vector<std::string> form = rooms;
        form.insert(form.end(), static_cast<size_t>(join), "Down");
        form.push_back("Return");
        walk({"room join form", form, 300});
    }

    // The main list and the contact's chat with the contact gone offline.
    void walkOffline() {
        demo_.peers.stopContact();
        offline_ = true;
        goHome();
        program().waitFor([&] { return !program().shows(kContact); }, kGreetingMs);
        walk({"main list, no contact online", {}});
        walk({"offline contact's chat", {"Down", "Return"}});
    }

    // Taps each row of the main list while it shows Ada's unread message and
    // a notice of it, the list made so again after each tap that changed it;
    // then Ada's row once more with her message unread after the notice
    // went, until a tap opens her chat.
    void tapRows() {
        std::printf("key walk, %s: tapping every row of the main list\n", demo_.platform.c_str());
        std::vector<std::string> fresh;
        for (int y = kTapTop; y <= kTapBottom && !failed_; y += kTapStep) {
            if (fresh.empty() && !news(false)) {
                return;
            }
            fresh = program().texts();
            if (tap(y, "main list with a notice") && program().texts() != fresh) {
                fresh.clear();
            }
        }
        if (failed_ || !news(true)) {
            return;
        }
        for (int y = kTapTop; y <= kTapBottom && !failed_; y += kTapStep) {
            const std::vector<std::string> before = program().texts();
            if (tap(y, "main list with an unread message") && program().texts() != before) {
                if (program().title().rfind(kContact, 0) != 0) {
                    ADD_FAILURE() << "a tap at y " << y << " opened " << state()
                                  << " before Ada's chat";
                }
                return;
            }
        }
        ADD_FAILURE() << "no tap on the main list opened Ada's chat";
    }

  private:
    ProgramRun& program() { return *demo_.program; }

    // From the main list, Ada's unread message and its notice on it; once
    // that notice has gone, when noticeGone.
    bool news(bool noticeGone) {
        goHome();
        if (failed_) {
            return false;
        }
        const int shown = program().frames();
        if (!demo_.peers.pokeContact()) {
            ADD_FAILURE() << "the contact does not run:\n" << demo_.peers.contactLog();
            return false;
        }
        if (!program().waitFor([&] { return program().frames() > shown && program().shows(kNews); },
                               kGreetingMs)) {
            ADD_FAILURE() << "no notice of Ada's message:" << Joined(program().texts());
            return false;
        }
        if (noticeGone &&
            !program().waitFor([&] { return !program().shows(kNews); }, kNoticeGoneMs)) {
            ADD_FAILURE() << "the notice stayed:" << Joined(program().texts());
            return false;
        }
        program().settle(kStillMs, 3000);
        return true;
    }

    // A tap at the middle of the row at y on the main list; whether the
    // program answered it.
    bool tap(int y, const std::string& name) {
        const std::string step = "tap(" + std::to_string(kTapX) + "," + std::to_string(y) + ")";
        sinceStart_.push_back(step);
        const int frames = program().frames();
        program().x().tap(kTapX, y);
        if (!answered(name, {}, {step}, frames)) {
            return false;
        }
        program().settle(kStillMs, 3000);
        return true;
    }

    // The keys that choose the command at the end of labels from the menu
    // the keys of opening open on the main list; when keys walked before
    // changed the menu (its language, the view shown), from a new start.
    // None, with a failure, when it is not there.
    std::vector<std::string> menuKeys(const std::vector<std::string>& opening,
                                      const std::vector<std::string>& labels) {
        for (int attempt = 0; attempt < 2 && !failed_; ++attempt) {
            if (attempt > 0) {
                restart("the menu has no " + Spelled(labels));
            }
            std::vector<std::string> keys = opening;
            bool found = true;
            for (size_t i = 0; i < labels.size() && found; ++i) {
                const std::vector<std::string> items = menuItems(keys);
                const auto at = std::find(items.begin(), items.end(), labels[i]);
                found = at != items.end();
                keys.insert(keys.end(), static_cast<size_t>(at - items.begin()), "Down");
                keys.push_back("Return");
            }
            if (found) {
                return keys;
            }
        }
        if (!failed_) {
            ADD_FAILURE() << "no " << Spelled(labels)
                          << " in the menu:" << Joined(program().texts());
        }
        return {};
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

    // The soft key that opens the main form's menu, and the other one, which
    // opens the selected contact's.
    std::string menuKey() { return program().softKey(true) == "Menu" ? "F2" : "F1"; }
    std::string contactMenuKey() { return menuKey() == "F1" ? "F2" : "F1"; }

    Look look() {
        Look seen{program().texts(), {}};
        PaintBuffer shot(1, 1);
        if (program().x().screenshot(shot)) {
            seen.pixels.assign(shot.data(), shot.data() + shot.width() * shot.height());
        }
        return seen;
    }

    // The items of the menu that the keys open from the main form, the menus
    // closed again; none when the keys open a screen instead (left again).
    std::vector<std::string> menuItems(const std::vector<std::string>& keys) {
        goHome();
        replay(std::vector<std::string>(keys.begin(), keys.end() - 1));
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

    // Presses the keys, waiting after each that may open a menu or a screen
    // until it is painted: a key that comes sooner may reach the screen
    // under it.
    void replay(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            program().x().key(key);
            if (key == "F1" || key == "F2" || key == "Return" || key == "Escape") {
                program().settle(kStillMs, 3000);
            }
        }
    }

    // Opens the screen by its keys from the main form. When it shows another
    // screen than the first time (the keys walked before changed a menu),
    // once more from a new start.
    bool open(const Place& place) {
        goHome();
        replay(place.opening);
        program().settle(place.quietMs, 5000);
        const auto [known, first] = opened_.emplace(place.name, state());
        if (first || known->second == state() || !again_.insert(place.name).second) {
            return !failed_;
        }
        restart(place.name + " shows " + state() + ", not " + known->second);
        goHome();
        replay(place.opening);
        program().settle(place.quietMs, 5000);
        known->second = state();
        return !failed_;
    }

    // Every key in the screen, then the random keys.
    void walk(const Place& place) {
        if (table(place) && open(place)) {
            walkHere(place.name, place.opening);
        }
    }

    // Each key of the device once in the screen, each from a fresh state of
    // it: the screen opened again after a key that changed what it shows.
    // False when there is no screen to walk: the command ended the program
    // (Exit) or hid its window.
    bool table(const Place& place) {
        if (!open(place)) {
            return false;
        }
        if (!program().ended().empty() || !program().x().hasWindow()) {
            std::printf("key walk, %s, %s: no window to press keys in\n", demo_.platform.c_str(),
                        place.name.c_str());
            return false;
        }
        // A command that acts and leaves the main list on screen has no
        // screen of its own: the main list's table covers its keys.
        if (!place.opening.empty() && state() == home_) {
            std::printf("key walk, %s, %s: the main list again\n", demo_.platform.c_str(),
                        place.name.c_str());
            return true;
        }
        const Look fresh = look();
        sinceStart_.push_back("[" + place.name + ", every key]");
        bool still = true;
        int opened = 0;
        for (const std::string key : kDeviceKeys) {
            if (!still) {
                if (!open(place)) {
                    return false;
                }
                ++opened;
            }
            // Back on the main form sends the program to the background.
            if (key == "Escape" && atHome()) {
                still = true;
                continue;
            }
            sinceStart_.push_back(key);
            const int frames = program().frames();
            program().x().key(key);
            if (!answered(place.name, place.opening, {key}, frames)) {
                return false;
            }
            program().settle(kStillMs, 2000);
            still = program().ended().empty() && (look() == fresh || undone(place, key, fresh));
        }
        std::printf("key walk, %s, %s: every key, the screen opened %d times more\n",
                    demo_.platform.c_str(), place.name.c_str(), opened);
        return true;
    }

    // Whether the key that undoes key (the other arrow, Backspace after a
    // typed character, Back after anything else) brings the screen back to
    // fresh: a quicker way back than opening it again.
    bool undone(const Place& place, const std::string& key, const Look& fresh) {
        static const std::map<std::string, std::string> kUndo = {
            {"Up", "Down"},
            {"Down", "Up"},
            {"Left", "Right"},
            {"Right", "Left"},
            {"asterisk", "BackSpace"},
            {"numbersign", "BackSpace"},
        };
        const auto found = kUndo.find(key);
        const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '9';
        const std::string undo =
            found != kUndo.end() ? found->second : (digit ? "BackSpace" : "Escape");
        if (undo == "Escape" && atHome()) {
            return false;
        }
        sinceStart_.push_back(undo);
        const int frames = program().frames();
        program().x().key(undo);
        if (!answered(place.name, place.opening, {key, undo}, frames)) {
            return false;
        }
        program().settle(kStillMs, 2000);
        return program().ended().empty() && look() == fresh;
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
    std::string home_;                           // the main list's state
    std::map<std::string, std::string> opened_;  // each screen's state when first opened
    std::set<std::string> again_;                // screens opened again from a new start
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
    walk.walkSendFile();
    walk.walkServices();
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

// A tap on a row whose command opens the chat that rebuilds that row (Ada's,
// with her message unread) or removes it (the notice of her message).
TEST(KeyWalk, EveryRowOfTheMainListAnswersATapOnPocketPC) {
    Demo demo("PocketPC");
    ASSERT_EQ(demo.problem(), "");
    KeyWalk walk(demo, WalkSeed());
    ASSERT_TRUE(walk.ready()) << Joined(demo.program->texts());
    walk.tapRows();
}

}  // namespace ZEL_TEST_FILE
}  // namespace
