// The keys of the device pressed inside every screen the program reaches,
// not only the ones that open and leave it: each screen of the main form's
// menus, the main list, an empty chat and what its commands on a contact
// open, a chat with messages, a refused call, each settings page, the file
// browser of Send file and the forms it leads to, the service browser with
// the server's services and the room join form reached through it, and the
// main list with no contact online. Each screen first gets every key of the
// device once, each from a fresh state of that screen (a table of screen by
// key); then a seeded walk of short random sequences of keys and pointer
// taps. The screens that Fire on a row of a form opens (each choice's
// pop-up on the settings pages and the forms, an input dialog) get every
// key once too. On the touch platform each row of the main list is tapped
// too while it shows an unread message and a notice.
// It fails when the program dies, when a sanitizer reports (run it against
// the client built with AddressSanitizer: ZEL_TEST_PROGRAM, or the sanitizer
// tree's own build of this suite), when the program has not handled a key
// within 10 s of its own time, when a new start does not come back to the
// main form, when a soft key shown in a screen's table leaves that
// screen as it was, or when the program's own check of intent ends it (a
// command of the main form's menu acting on another contact than the one
// chosen when the menu opened, a list scrolled past its end, Back that
// stays on a screen other than the main one or sends the window away from
// it: IntentCheck,
// switched on by ZEL_INTENT_CHECK); the message holds the seed, the keys
// that led there and the check's "intent: " line.
// After each key the walk waits for the program itself: it answers a ping
// sent behind the key and comes back to its wait for events, so a key that
// changes nothing costs no more than one that does. Every bound on a wait
// counts only the time in which the program, its display and its server
// were not kept waiting for a CPU (BusyDeadline): on a shared core a slow
// program is waited for, and a stuck one still fails.
// ZEL_WALK_SEED repeats a walk; ZEL_WALK_KEYS sets how many random keys each
// screen gets after the arrows (6 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramDemo_support.h"
#include "gui/InputDialog.h"
#include "gui/MainWindow.h"
#include "platform/gui/GuiEvent.h"
#include "platform/gui/PaintBuffer.h"
#include "platform/gui/SdlKeyMap.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kLoginMs = 15000;
constexpr int kGreetingMs = 10000;
// How long the program may take over one key before the walk calls it hung:
// a key takes tens of milliseconds. The time its core gave to others does
// not count (ProgramRun::caughtUp).
constexpr int kAnswerMs = 10000;
// How long the server may take to fill a screen that asks it (service
// discovery) or to pass on the contact's message.
constexpr int kServerMs = 10000;
// How long a screen that another thread makes may come after its key.
constexpr int kLateMs = 2000;
// How long the window paints nothing before a soft key is judged: a key
// before it may still be changing the screen (a popup a round later, a
// server's answer).
constexpr int kQuietMs = 400;
// A notice on the main list stays 15 s; a little more for a loaded machine.
constexpr int kNoticeGoneMs = 15000 + 5000;
constexpr int kDefaultKeys = 6;
// How many times Back is pressed to leave a screen, at most: the deepest
// the walk goes is a browser several services down.
constexpr int kBackSteps = 8;
// How many rows of a form are tried for the screen Fire opens on them, at
// most: the longest settings page has fewer.
constexpr int kMaxRows = 24;
const char kContact[] = "Ada";
const char kGreeting[] = "Hello, I am Ada";
// What the contact writes when poked (tools/demo_peers.py NEWS).
const char kNews[] = "Some news from Ada";
// A step of the walk that is a tap: at the place the walk draws.
const char kTap[] = "tap";
// The number the call and the empty chat are opened with.
const char kNumber[] = "5551234";
// Steps of the way to a screen beside keys: the row holding a text, chosen
// by the arrows once the screen shows it, wherever the server put it; a
// wait until the screen shows a text (the server's answer).
const std::string kRow = "row:";
const std::string kShows = "shows:";
// And the item of the menu the step before opened, chosen by its label
// whatever else the menu holds at the time.
const std::string kItem = "item:";
// And a wait for the field of an input dialog, which takes typing a moment
// after the dialog shows (InputDialog::FocusDelayMs).
const std::string kField = "field";

// Every key of the device, from the table that maps the desktop's keys in
// the program: each once, by the key a desktop keyboard has for it
// (XServer::key holds Shift where the X server's map needs it).
std::vector<std::string> DeviceKeys() {
    std::vector<std::string> keys;
    std::set<int> codes;
    for (const SdlKeyMap::DesktopKey& row : SdlKeyMap::desktopKeys()) {
        if (row.keysym != nullptr && !GuiKey::isEditing(row.code) &&
            codes.insert(row.code).second) {
            keys.emplace_back(row.keysym);
        }
    }
    return keys;
}

// The device's keys with those that most often leave a pop-up (choose,
// the soft keys, talk, end, Back) last: the others all meet it as opened.
std::vector<std::string> SweepKeys() {
    static const std::set<std::string> kLeaving = {"Return", "F1", "F2", "F3", "F4", "Escape"};
    std::vector<std::string> keys = DeviceKeys();
    std::stable_partition(keys.begin(), keys.end(),
                          [](const std::string& key) { return kLeaving.count(key) == 0; });
    return keys;
}

// The rows of the main list lie between the title bar and the soft-key bar
// of the 240 x 320 window; a tap every few pixels down its middle meets each.
constexpr int kTapX = 120;
constexpr int kTapTop = 20;
constexpr int kTapBottom = 292;
constexpr int kTapStep = 6;

// How often the random walk picks a key: the keys that move in a screen
// most often, as under a user's thumb; every other key of the table (each
// desktop key of a device key: the keypad's too) once, and the pointer.
const std::map<std::string, int> kWeights = {
    {"Up", 4},     {"Down", 4}, {"Left", 3}, {"Right", 3},
    {"Return", 3}, {"F1", 2},   {"F2", 2},   {kTap, 3},
};
struct WalkKey {
    std::string name;
    int weight;
};
std::vector<WalkKey> WalkKeys() {
    std::vector<WalkKey> keys;
    std::set<std::string> names;
    for (const SdlKeyMap::DesktopKey& row : SdlKeyMap::desktopKeys()) {
        if (row.keysym != nullptr && !GuiKey::isEditing(row.code) &&
            names.insert(row.keysym).second) {
            keys.push_back({row.keysym, 1});
        }
    }
    keys.push_back({kTap, 1});
    for (WalkKey& key : keys) {
        const auto weight = kWeights.find(key.name);
        key.weight = weight != kWeights.end() ? weight->second : key.weight;
    }
    return keys;
}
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

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// The walk's program checks what its commands act on and where its lists
// stand, and ends with an "intent: " line at the first fault.
DemoSetup IntentChecked() {
    DemoSetup setup;
    setup.env["ZEL_INTENT_CHECK"] = "1";
    return setup;
}

// The line of the program's output that says what its check of intent saw;
// empty when there is none.
std::string IntentLine(const std::string& log) {
    const std::string mark = "intent: ";
    size_t at = log.find("\n" + mark);
    at = at != std::string::npos ? at + 1 : (StartsWith(log, mark) ? 0 : std::string::npos);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

// A screen of the walk, and the steps that open it from the main list.
struct Place {
    std::string name;
    std::vector<std::string> opening;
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
    KeyWalk(Demo& demo, unsigned seed) : demo_(demo), seed_(seed), keys_(KeysPerScreen()) {
        demo_.x.setKeyGap(false);
    }

    bool failed() const { return failed_; }

    // Waits for the signed-in main form with Ada and her greeting on it;
    // false when it did not come, or the program did not answer a key there
    // (a failure then).
    bool ready() {
        ProgramRun& program = *demo_.program;
        here("the start", {});
        bool shown = true;
        if (offline_) {
            shown = program.waitFor([&] { return !program.softKey(true).empty(); }, kLoginMs);
        } else if (!program.waitFor([&] { return program.shows(kContact); }, kLoginMs)) {
            shown = false;
        } else if (program.waitFor([&] { return program.shows(kGreeting); }, kGreetingMs)) {
            // The greeting's notice goes when its chat is opened (the tab
            // beside the main list) and left again: the main list stays
            // the same from then on, not only once the notice's time is up.
            shown = press("Left") && press("Right");
        }
        if (!shown || !caughtUp()) {
            return false;
        }
        home_ = state();
        std::ofstream(program.home() + "/" + kFile) << "A file for the file browser to list.\n";
        return true;
    }

    // The main list itself and every command of the main form's menus, read
    // from the program as it started: the keys of a screen may change what
    // the menus hold (a view, the language), and a command whose way is
    // gone then is walked from a new start.
    std::vector<Place> readMenus() {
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
            for (const std::string& name : items) {
                const std::vector<std::string> item = Then(opening, {kItem + name, "Return"});
                const std::vector<std::string> inner = menuItems(item);
                if (inner.empty()) {
                    places.push_back({label + " > " + name, item});
                }
                for (const std::string& innerName : inner) {
                    places.push_back({label + " > " + name + " > " + innerName,
                                      Then(item, {kItem + innerName, "Return"})});
                }
            }
        }
        return places;
    }

    // Each screen, then the screens its rows open (a form's choices).
    void walkAll(const std::vector<Place>& places) {
        for (const Place& place : places) {
            if (walk(place)) {
                walkRowScreens(place);
            }
        }
    }

    // A chat with a number that has no message yet; then each command of
    // its menus that acts on a contact, the chat opened with Ada's row
    // selected on the main list under it: the command acts on the number's
    // contact, not on Ada.
    void walkEmptyChat() {
        const std::vector<std::string> menu = menuKeys({menuKey()}, {"Call", "Chat with a number"});
        if (menu.empty()) {
            return;
        }
        const std::vector<std::string> chat =
            Then(Then(menu, Then({kField}, Typed(kNumber))), {"F1"});
        walk({"empty chat", chat});
        static const std::set<std::string> kContactCommands = {"Information", "Rename", "Remove",
                                                               "Move to group"};
        for (const char* key : {"F1", "F2"}) {
            const std::vector<std::string> opening = Then(Then({"Down"}, chat), {key});
            for (const std::string& name : menuItems(opening)) {
                if (kContactCommands.count(name) > 0) {
                    walk({"empty chat > " + name, Then(opening, {kItem + name, "Return"})});
                }
            }
        }
    }

    // A call to a typed number: the demo has no calling service, so the
    // number's chat says why none is placed.
    void walkCall() {
        const std::vector<std::string> menu = menuKeys({menuKey()}, {"Call", "Call a number"});
        if (!menu.empty()) {
            walk({"call to a number", Then(Then(menu, Then({kField}, Typed(kNumber))), {"F1"})});
        }
    }

    // Each page of the settings, opened from their list by its name.
    void walkSettings() {
        const std::vector<std::string> list = menuKeys({menuKey()}, {"System", "Settings"});
        if (list.empty() || !open({"Settings", list})) {
            return;
        }
        // The pages are read from the list itself: a key that went astray on
        // the way (a menu whose items moved while it opened) leaves another
        // screen, whose texts are no pages.
        const auto onList = [&] {
            return program().waitFor([&] { return program().title() == kSettingsTitle; }, kLateMs);
        };
        if (!onList()) {
            restart("Settings shows " + program().title() + ", not the list");
            opened_.erase("Settings");
            if (failed_ || !open({"Settings", list}) || !onList()) {
                if (!failed_) {
                    failed_ = true;
                    ADD_FAILURE() << demo_.platform << ": the settings list does not open"
                                  << "\n  the screen:" << Joined(program().texts());
                }
                return;
            }
        }
        std::vector<std::string> pages = WithoutSoftKeys(program().texts());
        if (!pages.empty()) {
            pages.erase(pages.begin());  // the caption
        }
        for (const std::string& page : pages) {
            if (!failed_) {
                const Place place = {"Settings > " + page, Then(list, {kRow + page, "Return"})};
                walk(place);
                walkRowScreens(place);
            }
        }
    }

    // The screens that Fire on a row of a form opens (a choice's pop-up, an
    // input dialog), each row reached by Down from the first; then every key
    // of the device once in each: the form's own table and random keys meet
    // them only by chance.
    void walkRowScreens(const Place& place) {
        const auto t0 = std::chrono::steady_clock::now();
        if (failed_ || !open(place)) {
            return;
        }
        const std::string form = state();
        std::vector<Place> found;
        std::set<std::string> names;
        std::vector<std::string> downs;
        std::vector<Look> seen = {look()};
        here(place.name + " [rows]", place.opening);
        for (int row = 0; row < kMaxRows && !failed_; ++row) {
            if (!press("Return")) {
                return;
            }
            if (state() != form) {
                const std::string name = place.name + " > " + program().title();
                if (program().ended().empty() && program().x().hasWindow() && !atHome() &&
                    !walked(program().title()) && names.insert(name).second) {
                    found.push_back({name, Then(Then(place.opening, downs), {"Return"})});
                }
                // Back to the row: Back, or the form opened again and the
                // row chosen again.
                if (!program().ended().empty() || !program().x().hasWindow() || !press("Escape") ||
                    state() != form) {
                    if (failed_ || !open(place) || !replay(downs) || state() != form) {
                        break;
                    }
                }
            }
            const Look before = look();
            if (!press("Down")) {
                return;
            }
            const Look after = look();
            if (after == before || std::find(seen.begin(), seen.end(), after) != seen.end()) {
                break;
            }
            seen.push_back(after);
            downs.push_back("Down");
        }
        std::printf("key walk, %s, %s: %zu rows, %zu screens opened by Fire on one: %.1f s\n",
                    demo_.platform.c_str(), place.name.c_str(), downs.size() + 1, found.size(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        std::fflush(stdout);
        for (const Place& popup : found) {
            sweep(popup, form);
        }
    }

    // Whether a screen with the title was walked already (a settings page
    // that its list's rows open).
    bool walked(const std::string& title) const {
        return std::any_of(opened_.begin(), opened_.end(),
                           [&](const auto& seen) { return seen.second == title; });
    }

    // Every key of the device once in the screen, the keys that leave it
    // last; the screen opened again after a key that left it (by Fire on
    // its row when the key went back to the form under it, parent).
    void sweep(const Place& place, const std::string& parent) {
        const auto t0 = std::chrono::steady_clock::now();
        if (failed_ || !open(place)) {
            return;
        }
        const std::string screen = state();
        here(place.name, place.opening);
        int presses = 0;
        int opened = 0;
        for (const std::string& key : SweepKeys()) {
            if (!program().ended().empty() || !program().x().hasWindow() || state() != screen) {
                ++opened;
                const bool quick = program().ended().empty() && program().x().hasWindow() &&
                                   state() == parent && press("Return") && state() == screen;
                if (!quick && (failed_ || !open(place) || state() != screen)) {
                    return;
                }
            }
            // Back on the main form sends the program to the background.
            if (key == "Escape" && atHome()) {
                continue;
            }
            ++presses;
            if (!press(key)) {
                return;
            }
        }
        std::printf(
            "key walk, %s, %s: every key, %d presses, the screen opened %d times more, "
            "%.1f s\n",
            demo_.platform.c_str(), place.name.c_str(), presses, opened,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        std::fflush(stdout);
        goHome();
    }

    // The file browser that Send file opens over the main list chooses a
    // file for the form under it; from that form, the browser again.
    void walkSendFile() {
        const std::vector<std::string> browser =
            menuKeys({"Down", contactMenuKey()}, {"Send file"});
        if (browser.empty()) {
            return;
        }
        // The browser opens in the folder of the file sent last, at first the
        // program's home, which holds a file of the walk's own.
        const std::vector<std::string> home = Then(browser, {kShows + kFile});
        walk({"file browser with files", home});
        const std::vector<std::string> form = Then(home, {kRow + kFile, "Return", kShows + kFile});
        walk({"Send file form", form});
        walkRowScreens({"Send file form", form});
        // Fire on the form's first row, the file, opens the browser from it.
        walk({"Send file form > file browser", Then(form, {"Up", "Up", "Up", "Return"})});
    }

    // The service browser on the server's services, the room service's
    // browser reached from its row, and the join form from that one. The
    // server lists its services in an order of its own: each is chosen by
    // its name, and each browser walked once the server's answer shows.
    void walkServices() {
        const std::vector<std::string> menu = menuKeys({menuKey()}, {"Gateway services"});
        if (menu.empty()) {
            return;
        }
        const std::vector<std::string> services = Then(menu, {kShows + kRoomService});
        walk({"service browser", services});
        const std::vector<std::string> rooms =
            Then(services, {kRow + kRoomService, "Return", kShows + kJoin});
        walk({"room service browser", rooms});
        const Place join = {"room join form", Then(rooms, {kRow + kJoin, "Return"})};
        walk(join);
        walkRowScreens(join);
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
            if (press(TapAt(kTapX, y)) && program().texts() != fresh) {
                fresh.clear();
            }
        }
        if (failed_ || !news(true)) {
            return;
        }
        for (int y = kTapTop; y <= kTapBottom && !failed_; y += kTapStep) {
            const std::vector<std::string> before = program().texts();
            if (press(TapAt(kTapX, y)) && program().texts() != before) {
                if (!StartsWith(program().title(), kContact)) {
                    ADD_FAILURE() << "a tap at y " << y << " opened " << state()
                                  << " before Ada's chat";
                }
                return;
            }
        }
        ADD_FAILURE() << "no tap on the main list opened Ada's chat";
    }

  private:
    static constexpr char kFile[] = "walk.txt";
    static constexpr char kRoomService[] = "conference.localhost";
    static constexpr char kJoin[] = "Join";
    static constexpr char kSettingsTitle[] = "Settings";

    static std::string TapAt(int x, int y) {
        return "tap(" + std::to_string(x) + "," + std::to_string(y) + ")";
    }

    ProgramRun& program() { return *demo_.program; }

    // From the main list, Ada's unread message and its notice on it; once
    // that notice has gone, when noticeGone.
    bool news(bool noticeGone) {
        goHome();
        if (failed_) {
            return false;
        }
        here("main list, Ada's news", {});
        const int shown = program().frames();
        if (!demo_.peers.pokeContact()) {
            ADD_FAILURE() << "the contact does not run:\n" << demo_.peers.contactLog();
            return false;
        }
        if (!program().waitFor([&] { return program().frames() > shown && program().shows(kNews); },
                               kServerMs)) {
            ADD_FAILURE() << "no notice of Ada's message:" << Joined(program().texts());
            return false;
        }
        if (noticeGone &&
            !program().waitFor([&] { return !program().shows(kNews); }, kNoticeGoneMs)) {
            ADD_FAILURE() << "the notice stayed:" << Joined(program().texts());
            return false;
        }
        return caughtUp();
    }

    // Where the walk is, for the failure's message: the screen and the
    // steps that opened it; the keys pressed there start anew.
    void here(const std::string& name, const std::vector<std::string>& opening) {
        where_ = name;
        opening_ = opening;
        pressed_.clear();
        sinceStart_.push_back("[" + name + "]");
    }

    // Presses a key, or taps "tap(x,y)", and waits until the program has
    // handled it; false, with the failure, when it died, reported or did
    // not answer.
    bool press(const std::string& key) {
        if (failed_) {
            return false;
        }
        pressed_.push_back(key);
        sinceStart_.push_back(key);
        int x = 0;
        int y = 0;
        if (std::sscanf(key.c_str(), "tap(%d,%d)", &x, &y) == 2) {
            program().x().tap(x, y);
        } else if (!program().x().key(key)) {
            failed_ = true;
            return false;
        }
        // The end key comes again by itself once its delay has passed.
        if (key == "F4" && caughtUp()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(MainWindow::EndKeyDelayMs));
        }
        return caughtUp();
    }

    // Waits for the program to handle what it was sent; false, with the
    // failure, when it died, reported or did not answer within kAnswerMs. A
    // key may have ended the program by its own Exit: nothing to ask then.
    bool caughtUp() {
        ProgramRun& run = program();
        const bool answered = run.caughtUp(kAnswerMs);
        // A program that took its window down is on its way out (Exit).
        const bool windowGone =
            !answered && run.ended().empty() && !run.x().clientWindow(run.pid()).found;
        if (windowGone) {
            run.waitExit(kAnswerMs);
        }
        std::string fault;
        if (const std::string intent = IntentLine(run.log()); !intent.empty()) {
            fault = intent;
        } else if (run.crashed()) {
            fault = "the program " + run.ended();
        } else if (!run.sanitizerReport().empty()) {
            fault = "a sanitizer report";
        } else if (!answered && run.ended().empty()) {
            fault = windowGone ? "its window went, and it did not end within " +
                                     std::to_string(kAnswerMs) + " ms"
                               : "no answer within " + std::to_string(kAnswerMs) +
                                     " ms of its own time (" + run.lastWait() + ")";
        }
        if (fault.empty()) {
            return true;
        }
        failed_ = true;
        ADD_FAILURE() << "key walk, seed " << seed_ << " (ZEL_WALK_SEED=" << seed_ << "), "
                      << demo_.platform << ", " << where_ << ": " << fault
                      << "\n  opened from the main form by: " << Spelled(opening_)
                      << "\n  then pressed: " << Spelled(pressed_)
                      << "\n  every key since the program started: " << Spelled(sinceStart_)
                      << "\n  the screen last painted:" << Joined(run.texts())
                      << "\n  the program's output:\n"
                      << run.log();
        return false;
    }

    // Takes the steps of a way to a screen: keys, and the rows and answers
    // that the screens on the way show. False when the program failed, or
    // when a step's row, item or answer is not there (lost_ says which).
    bool replay(const std::vector<std::string>& steps) {
        lost_.clear();
        std::vector<std::string> beforeKey = program().texts();
        for (const std::string& step : steps) {
            if (failed_ || !program().ended().empty()) {
                return false;
            }
            if (step == kField) {
                std::this_thread::sleep_for(std::chrono::milliseconds(InputDialog::FocusDelayMs));
                if (!caughtUp()) {
                    return false;
                }
            } else if (StartsWith(step, kShows)) {
                const std::string text = step.substr(kShows.size());
                if (!program().waitFor([&] { return program().shows(text); }, kServerMs)) {
                    lost_ =
                        "no " + text + " on the screen within " + std::to_string(kServerMs) + " ms";
                    return false;
                }
                if (!caughtUp()) {
                    return false;
                }
            } else if (StartsWith(step, kRow)) {
                const std::string text = step.substr(kRow.size());
                // The screen before may still be making way for the list.
                program().waitFor([&] { return RowHolding(program().texts(), text) >= 0; },
                                  kServerMs);
                const int row = RowHolding(program().texts(), text);
                if (row < 0) {
                    lost_ = "no row holds " + text;
                    return false;
                }
                for (int down = 0; down < row; ++down) {
                    if (!press("Down")) {
                        return false;
                    }
                }
            } else if (StartsWith(step, kItem)) {
                const std::string label = step.substr(kItem.size());
                // A submenu may show a round after the key that opened it.
                program().waitFor(
                    [&] {
                        const std::vector<std::string> shown = Added(beforeKey, program().texts());
                        return std::find(shown.begin(), shown.end(), label) != shown.end();
                    },
                    kLateMs);
                const std::vector<std::string> items = Added(beforeKey, program().texts());
                const auto at = std::find(items.begin(), items.end(), label);
                if (at == items.end()) {
                    lost_ = "no " + label + " in the menu";
                    return false;
                }
                for (auto item = items.begin(); item != at; ++item) {
                    if (!press("Down")) {
                        return false;
                    }
                }
            } else {
                beforeKey = program().texts();
                if (!press(step)) {
                    return false;
                }
            }
        }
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
                found = std::find(items.begin(), items.end(), labels[i]) != items.end();
                keys.insert(keys.end(), {kItem + labels[i], "Return"});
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
        // An end between keys that was no Exit fails as one after a key does.
        if (program().crashed() || !IntentLine(program().log()).empty()) {
            caughtUp();
            return;
        }
        std::printf("key walk, %s: starting the program again (%s)\n", demo_.platform.c_str(),
                    why.c_str());
        std::fflush(stdout);
        demo_.restart();
        sinceStart_.clear();
        // The keys that follow go to the main form the walk started from,
        // never to a program still on its way there.
        BusyDeadline start = program().deadline(0);
        const bool up = ready();
        std::printf("key walk, %s: the new start %s after %s\n", demo_.platform.c_str(),
                    up ? "is ready" : "is not ready", start.spent().c_str());
        if (!up && !failed_) {
            failed_ = true;
            ADD_FAILURE() << "key walk, seed " << seed_ << " (ZEL_WALK_SEED=" << seed_ << "), "
                          << demo_.platform << ": after a new start (" << why
                          << ") the program did not show its main form with " << kContact << " ("
                          << start.spent() << ")\n  the screen:" << Joined(program().texts())
                          << "\n  the program's output:\n"
                          << program().log();
        }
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
        here("menu " + Spelled(keys), keys);
        if (!replay(std::vector<std::string>(keys.begin(), keys.end() - 1))) {
            return {};
        }
        const std::vector<std::string> before = WithoutSoftKeys(program().texts());
        if (!press(keys.back())) {
            return {};
        }
        // A submenu may show a round after the key that opened it.
        program().waitFor([&] { return WithoutSoftKeys(program().texts()) != before; }, kLateMs);
        const std::vector<std::string> after = WithoutSoftKeys(program().texts());
        const bool kept =
            after.size() > before.size() && std::equal(before.begin(), before.end(), after.begin());
        goHome();
        return kept ? std::vector<std::string>(after.begin() + static_cast<long>(before.size()),
                                               after.end())
                    : std::vector<std::string>();
    }

    // Opens the screen by its steps from the main form. When a step's row or
    // answer is not there, or it shows another screen than the first time
    // (the keys walked before changed a menu, the folder the file browser
    // opens in, the rows of the main list), once more from a new start.
    bool open(const Place& place) {
        goHome();
        here(place.name, place.opening);
        const bool reached = replay(place.opening);
        if (failed_) {
            return false;
        }
        // The soft keys may change with time (a call that ended): the title
        // tells the screen.
        const auto seen = opened_.find(place.name);
        const bool before = seen != opened_.end();
        if (reached && !before) {
            opened_[place.name] = program().title();
            return true;
        }
        if (reached) {
            // A screen that comes from another thread's work (a list read
            // in the background) may come a moment after the key.
            program().waitFor([&] { return program().title() == seen->second; }, kLateMs);
            if (program().title() == seen->second || !again_.insert(place.name).second) {
                return true;
            }
        }
        restart(place.name +
                (reached ? " shows " + program().title() + ", not " + seen->second : ": " + lost_));
        // A new start's own changes (the contact's greeting and presence)
        // can still move texts while a menu opens and send a key astray:
        // the walk lets them settle, and tries a second new start before it
        // calls the way lost.
        bool replayed = false;
        for (int attempt = 0; attempt < 2 && !replayed && !failed_; ++attempt) {
            if (attempt > 0) {
                restart(place.name + ": " + lost_ + " on a new start");
            }
            goHome();
            program().settle(kQuietMs, kLateMs);
            here(place.name, place.opening);
            replayed = replay(place.opening);
        }
        if (!replayed) {
            // The walk's own keys may have taken the way away for good (the
            // contact removed on the server): the screen was walked before.
            if (!failed_ && before) {
                std::printf("key walk, %s, %s: not reached again (%s)\n", demo_.platform.c_str(),
                            place.name.c_str(), lost_.c_str());
            } else if (!failed_) {
                failed_ = true;
                ADD_FAILURE() << demo_.platform << ", " << place.name << ": " << lost_
                              << " on a new start\n  the steps: " << Spelled(place.opening)
                              << "\n  the screen:" << Joined(program().texts());
            }
            return false;
        }
        opened_[place.name] = program().title();
        return true;
    }

    // Every key in the screen, then the random keys; whether the place is a
    // screen of its own (not the main list, nor the end of the program or of
    // its window).
    bool walk(const Place& place) {
        const auto t0 = std::chrono::steady_clock::now();
        if (failed_) {
            return false;
        }
        const Table found = table(place);
        switch (found) {
            case Table::NoWindow:
                break;
            // A command that acts and leaves the main list on screen (a
            // view, a toggle whose label then changes): the random keys
            // follow it at once.
            case Table::MainList:
                walkHere(place.name, place.opening);
                break;
            case Table::Walked:
                if (open(place)) {
                    walkHere(place.name, place.opening);
                }
                break;
        }
        std::printf("key walk, %s, %s: %.1f s\n", demo_.platform.c_str(), place.name.c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        std::fflush(stdout);
        return found == Table::Walked;
    }

    // What the table of a screen found: no window (the command ended the
    // program, Exit, or hid its window), the main list again (the command
    // has no screen of its own: the main list's table covers its keys), or
    // a screen, walked.
    enum class Table { NoWindow, MainList, Walked };

    // Each key of the device once in the screen, each from a fresh state of
    // it: the screen opened again after a key that changed what it shows
    // and that the key undoing it did not bring back.
    Table table(const Place& place) {
        if (!open(place)) {
            return Table::NoWindow;
        }
        if (!program().ended().empty() || !program().x().hasWindow()) {
            std::printf("key walk, %s, %s: no window to press keys in\n", demo_.platform.c_str(),
                        place.name.c_str());
            return Table::NoWindow;
        }
        if (!place.opening.empty() && state() == home_) {
            std::printf("key walk, %s, %s: the main list again\n", demo_.platform.c_str(),
                        place.name.c_str());
            return Table::MainList;
        }
        Look fresh = look();
        sinceStart_.push_back("[every key]");
        bool still = true;
        int opened = 0;
        int presses = 0;
        for (const std::string& key : DeviceKeys()) {
            if (!still) {
                if (!open(place)) {
                    return Table::NoWindow;
                }
                fresh = look();
                ++opened;
            }
            // Back on the main form sends the program to the background.
            if (key == "Escape" && atHome()) {
                still = true;
                continue;
            }
            ++presses;
            std::string label = softKeyLabel(key);
            Look before;
            if (!label.empty()) {
                program().settle(kQuietMs, kLateMs);
                label = softKeyLabel(key);
                before = look();
            }
            if (!press(key)) {
                return Table::NoWindow;
            }
            if (!label.empty() && !softKeyActed(place, key, label, before)) {
                return Table::Walked;
            }
            still = program().ended().empty() && (look() == fresh || undone(key, fresh, presses));
        }
        std::printf("key walk, %s, %s: every key, %d presses, the screen opened %d times more\n",
                    demo_.platform.c_str(), place.name.c_str(), presses, opened);
        return Table::Walked;
    }

    // The label a soft key shows on the screen now; empty for another key
    // or a soft key without one.
    std::string softKeyLabel(const std::string& key) {
        if (key != "F1" && key != "F2") {
            return std::string();
        }
        const std::string label = program().softKey(key == "F2");
        return label == " " ? std::string() : label;
    }

    // A soft key shown changes what the screen shows (a screen, a menu, a
    // message), if only a moment later, when its work is another thread's;
    // false, with the failure, when it leaves the screen as it was before
    // the key.
    bool softKeyActed(const Place& place, const std::string& key, const std::string& label,
                      const Look& before) {
        if (!program().ended().empty() || !program().x().hasWindow() || look() != before) {
            return true;
        }
        program().waitFor([&] { return look() != before; }, kLateMs);
        if (look() != before) {
            return true;
        }
        // Its answer may have been on the screen already (a notice that a
        // key before gave stays for its time): once the screen changed by
        // itself, the key is pressed once more.
        if (program().waitFor([&] { return look() != before; }, kNoticeGoneMs)) {
            const Look cleared = look();
            if (!press(key) || !program().ended().empty() || !program().x().hasWindow() ||
                program().waitFor([&] { return look() != cleared; }, kLateMs)) {
                return true;
            }
        }
        failed_ = true;
        ADD_FAILURE() << "key walk, " << demo_.platform << ", " << place.name << ": the soft key "
                      << key << " \"" << label << "\" changes nothing"
                      << "\n  opened from the main form by: " << Spelled(place.opening)
                      << "\n  every key since the program started: " << Spelled(sinceStart_)
                      << "\n  the screen:" << Joined(program().texts())
                      << "\n  the program's output:\n"
                      << program().log();
        return false;
    }

    // Whether the key that undoes key (the other arrow, Backspace after a
    // typed character, Back after anything else) brings the screen back to
    // fresh: a quicker way back than opening it again.
    bool undone(const std::string& key, const Look& fresh, int& presses) {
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
        if (!program().x().hasWindow() || (undo == "Escape" && atHome())) {
            return false;
        }
        ++presses;
        return press(undo) && program().ended().empty() && look() == fresh;
    }

    // The random keys in the screen on show; then back to the main form.
    void walkHere(const std::string& name, const std::vector<std::string>& opening) {
        if (failed_) {
            return;
        }
        std::mt19937 random(seed_ ^ NameHash(demo_.platform + ": " + name));
        const std::vector<WalkKey> keys = WalkKeys();
        std::vector<int> weights;
        for (const WalkKey& key : keys) {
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
            std::string key = keys[pick(random)].name;
            if (key == kTap) {
                key = TapAt(across(random), down(random));
            }
            steps.insert(steps.end(), twice(random) ? 2 : 1, key);
        }
        here(name, opening);
        for (const std::string& key : steps) {
            // Back on the main form sends the program to the background.
            if (key == "Escape" && atHome()) {
                continue;
            }
            if (!press(key)) {
                return;
            }
        }
        std::printf("key walk, %s, %s: %s\n", demo_.platform.c_str(), name.c_str(),
                    Spelled(pressed_).c_str());
        goHome();
    }

    // Back to the main form: Back, the right soft key, the end key; else
    // the program starts again (it ended by its Exit, hid its window, or the
    // keys went somewhere Back does not leave).
    void goHome() {
        if (failed_) {
            return;
        }
        // Back until it leaves nothing more; then the others, each followed
        // by Back.
        for (const char* key : {"Escape", "F2", "F4"}) {
            for (int step = 0; step < kBackSteps; ++step) {
                if (!program().ended().empty() || atHome() || !program().x().hasWindow()) {
                    break;
                }
                const std::string before = state();
                if (!press(step == 0 ? key : "Escape") || (step > 0 && state() == before)) {
                    break;
                }
            }
        }
        if (failed_ || (program().ended().empty() && atHome())) {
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
    std::string where_;                          // the screen walked, for a failure's message
    std::vector<std::string> opening_;           // the steps that opened it
    std::vector<std::string> pressed_;           // the keys pressed in it
    std::string lost_;                           // the step of a way that was not there
    std::vector<std::string> sinceStart_;
    bool failed_ = false;
    bool offline_ = false;  // the contact's client was ended
};

}  // namespace

// The whole walk on one platform, from a fresh demo.
void WalkEveryScreen(const char* platform) {
    const unsigned seed = WalkSeed();
    std::printf("key walk seed %u (ZEL_WALK_SEED=%u repeats it)\n", seed, seed);
    Demo demo(platform, IntentChecked());
    ASSERT_EQ(demo.problem(), "");
    KeyWalk walk(demo, seed);
    ASSERT_TRUE(walk.ready()) << Joined(demo.program->texts());
    const std::vector<Place> menus = walk.readMenus();
    walk.walkEmptyChat();
    walk.walkCall();
    walk.walkSendFile();
    walk.walkServices();
    // The menus last but for the contact going offline: they end the
    // session (Log out), the program (Exit) and remove the contact.
    walk.walkSettings();
    walk.walkAll(menus);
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
    Demo demo("PocketPC", IntentChecked());
    ASSERT_EQ(demo.problem(), "");
    KeyWalk walk(demo, WalkSeed());
    ASSERT_TRUE(walk.ready()) << Joined(demo.program->texts());
    walk.tapRows();
}

}  // namespace ZEL_TEST_FILE
}  // namespace
