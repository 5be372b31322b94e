// links: app
// The screens the main form's fuzz seeds end in, held against the screens the
// program can open: a seed that ends in a screen has every key of the device
// pressed there at once (Run::pressEveryKey), so a fault behind one key of a
// screen no seed ends in reaches the fuzz step only by a lucky mutation.
//
// What the program can open: each command of the main form's command table
// (app/MainForm_Dispatch.cpp), chosen on the main form in each of a few
// situations (nothing chosen, a contact chosen, a chat open, a room open, a
// call going on), on both platforms, and what the server's answer then
// brings; from each screen that opens, what Fire opens on each of its rows (a
// settings page from the list of pages, a drop-down's choices, a service's
// form), and from those, what Fire opens on their rows in turn (a page's
// drop-downs). A screen is its class; the classes that serve many owners (a
// drop-down's choices, a notice, a dialog that asks for a line, a data form,
// a contact card) are told apart by their caption as well, with the
// addresses in it made general; the main form by its view, or the menu open
// over it.
//
//     main_form_screens SEEDS_FOLDER     (fuzz/corpus/fuzz_main_form)
//     main_form_screens --ends INPUT...  the screen each input ends in
//                                        (ZEL_FUZZ_TRACE=1: after each step)
//
// Lists the screens no seed ends in, each with the way that opened it, and
// exits 1 when there is one. The harness is the fuzz target's own.
#include "fuzz/fuzz_main_form.cpp"

#include <cxxabi.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "gui/Button.h"
#include "gui/MenuPanel.h"

namespace {

// Bytes of the seeds' language (fuzz/main_form_seeds.py spells them).
constexpr uint8_t kDown = 0x06;
constexpr uint8_t kFire = 0x08;
constexpr uint8_t kBack = 0x1B;
constexpr uint8_t kMenu = 0x60;
constexpr uint8_t kTalk = 0x62;
constexpr uint8_t kPresence = 0xCD;      // peer, show
constexpr uint8_t kIncomingCall = 0xD0;  // peer
constexpr uint8_t kAda = 0;
constexpr uint8_t kRoom = 3;

// Typed letters and " .@-_/", a byte each.
std::vector<uint8_t> Letters(const std::string& text) {
    static const std::string kOthers = " .@-_/";
    std::vector<uint8_t> bytes;
    for (char c : text) {
        bytes.push_back(static_cast<uint8_t>(
            0x80 + (c >= 'a' && c <= 'z' ? c - 'a' : 26 + static_cast<int>(kOthers.find(c)))));
    }
    return bytes;
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Where commands are chosen: each leaves the main form on top.
struct Situation {
    const char* name;
    std::vector<uint8_t> steps;
};

const Situation kSituations[] = {
    {"nothing chosen", {}},
    {"Ada chosen", {kDown}},
    {"Ada's chat open", {kDown, kFire}},
    // The join form filled in and sent, the room's presence, its chat.
    {"a room open", Joined({{kMenu, '6'},
                            Letters("lounge"),
                            {kDown},
                            Letters("conference.example.org"),
                            {kDown},
                            Letters("al"),
                            {kMenu, kPresence, kRoom, 0, kDown, kFire}})},
    // Ada's call answered, then Back to the main form.
    {"a call going on", {kIncomingCall, kAda, kTalk, kBack}},
};

// Wider than the program's range of commands: the table says which have an
// owner.
constexpr int kFirstCommand = 51000;
constexpr int kLastCommand = 51999;

std::string Demangled(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && plain != nullptr ? plain : name;
    std::free(plain);
    return text;
}

// The first command of an open menu: which menu it is, whatever its state
// adds or leaves out further down.
int FirstCommand(MenuPanel* menu) {
    for (int i = 0; menu != nullptr && i < menu->count(); ++i) {
        if (Widget* item = menu->get(i); item != nullptr && item->isKindOf(WidgetType::Button)) {
            return static_cast<Button*>(item)->getCommand();
        }
    }
    return 0;
}

// The classes whose caption says which of their kind they are.
const char* const kCaptioned[] = {"SelectForm", "InfoForm", "InputDialog", "XDataForm",
                                  "VCardForm"};

// A caption with each address in it (a word with a dot or an at sign) made
// general: the same screen for another contact or service.
std::string General(const std::string& caption) {
    static const std::regex kAddress(R"([^\s]*[.@][^\s]*[A-Za-z0-9][^\s]*)");
    return std::regex_replace(caption, kAddress, "<address>");
}

// The screen on top, by the rules above.
std::string ScreenOf(Run& run) {
    if (run.ended()) {
        return "the program ended";
    }
    Screen* current = run.forms().current();
    if (current == nullptr) {
        return "nothing";
    }
    const std::string kind = Demangled(typeid(*current).name());
    if (auto* form = dynamic_cast<Form*>(current)) {
        if (form->isSubmenuOpen()) {
            return kind + " submenu of " + std::to_string(FirstCommand(form->getSubmenu()));
        }
        if (form->isMenuOpen()) {
            return kind + " menu of " + std::to_string(FirstCommand(form->getMenu()));
        }
    }
    if (auto* main = dynamic_cast<MainForm*>(current)) {
        return kind + (main->currentChatView() != nullptr ? " chat" : " list");
    }
    if (std::find(std::begin(kCaptioned), std::end(kCaptioned), kind) != std::end(kCaptioned)) {
        return kind + " \"" + General(current->caption().toUtf8Bytes()) + "\"";
    }
    return kind;
}

// A way to a screen: the situation, the command chosen in it, then the rows
// Fire was pressed on, one screen after another.
struct Way {
    int platform = PlatformPocketPC;
    const Situation* situation = nullptr;
    int command = 0;
    std::vector<int> rows;

    std::string text() const {
        std::string said = std::string(platform == PlatformSmartPhone ? "SmartPhone" : "PocketPC") +
                           ", " + situation->name + ", command " + std::to_string(command);
        for (int row : rows) {
            said += ", Fire on row " + std::to_string(row);
        }
        return said;
    }
};

class Census {
  public:
    // The screens the seeds of folder end in, by platform.
    void readSeeds(const std::filesystem::path& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                const auto [platform, screen] = endOf(entry.path());
                seeded_[platform].emplace(screen, entry.path().filename().string());
            }
        }
    }

    // The platform of an input, and the screen it ends in.
    std::pair<int, std::string> endOf(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        process_.fresh();
        Input input(bytes.data(), bytes.size());
        const int platform = (input.next() & 1) != 0 ? PlatformSmartPhone : PlatformPocketPC;
        Run run(platform, *process_.window);
        run.play(input);
        return {platform, ScreenOf(run)};
    }

    // Every screen the command table opens, and those its screens' rows
    // open, by platform, with the first way found to each.
    void readCommands() {
        for (int platform : {PlatformPocketPC, PlatformSmartPhone}) {
            std::vector<Way> ways;
            for (const Situation& situation : kSituations) {
                for (int id = kFirstCommand; id <= kLastCommand; ++id) {
                    if (MainForm::OwnerOfCommand(MainForm::CommandAlias(id)) !=
                        MainForm::CommandOwner::None) {
                        ways.push_back(Way{platform, &situation, id, {}});
                    }
                }
            }
            // Breadth first: a screen's rows are tried from the first way
            // that reached it, and only to the depth that reaches choices.
            for (size_t next = 0; next < ways.size(); ++next) {
                const Way way = ways[next];
                const auto [screen, rows] = follow(way);
                auto& known = opened_[platform];
                if (known.count(screen) != 0) {
                    continue;
                }
                known.emplace(screen, way.text());
                if (way.rows.size() < kRowDepth) {
                    for (int row = 0; row < rows; ++row) {
                        Way further = way;
                        further.rows.push_back(row);
                        ways.push_back(further);
                    }
                }
            }
        }
    }

    // The screens opened that no seed ends in; true when there is none.
    bool report() const {
        int missing = 0;
        for (const auto& [platform, screens] : opened_) {
            const auto seeded = seeded_.find(platform);
            for (const auto& [screen, way] : screens) {
                if (seeded == seeded_.end() || seeded->second.count(screen) == 0) {
                    std::printf("no seed ends in %s (%s)\n", screen.c_str(), way.c_str());
                    ++missing;
                }
            }
        }
        size_t seeded = 0;
        size_t opened = 0;
        for (const auto& [platform, screens] : seeded_) {
            seeded += screens.size();
        }
        for (const auto& [platform, screens] : opened_) {
            opened += screens.size();
        }
        std::printf("%zu screens opened, %zu ended in by a seed, %d by none\n", opened, seeded,
                    missing);
        return missing == 0;
    }

  private:
    // Fire on a row of a page of settings, then on a row of that page: a
    // drop-down's choices.
    static constexpr size_t kRowDepth = 2;

    // The screen the way ends in, and how many rows it has to try further
    // (none on the main form, whose rows are contacts, or a screen left).
    std::pair<std::string, int> follow(const Way& way) {
        process_.fresh();
        Run run(way.platform, *process_.window);
        std::vector<uint8_t> steps = way.situation->steps;
        Input input(steps.data(), steps.size());
        run.play(input);
        if (run.ended() || dynamic_cast<MainForm*>(run.forms().current()) == nullptr) {
            std::fprintf(stderr, "%s: the situation leaves %s on top, not the main form\n",
                         way.situation->name, ScreenOf(run).c_str());
            std::exit(2);
        }
        run.choose(way.command);
        run.answer();
        for (int row : way.rows) {
            auto* form = dynamic_cast<Form*>(run.forms().current());
            if (run.ended() || form == nullptr) {
                break;
            }
            form->selectContent(row);
            run.pressKey(GuiKey::Fire);
            run.answer();
        }
        auto* form = dynamic_cast<Form*>(run.forms().current());
        const bool further = !run.ended() && form != nullptr && !form->isMenuOpen() &&
                             dynamic_cast<MainForm*>(form) == nullptr;
        return {ScreenOf(run), further ? form->contentCount() : 0};
    }

    Process process_;
    std::map<int, std::map<std::string, std::string>> seeded_;  // platform: screen, seed
    std::map<int, std::map<std::string, std::string>> opened_;  // platform: screen, way
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--ends") {
        // For one writing a seed: the screen each input ends in.
        Census census;
        for (int i = 2; i < argc; ++i) {
            std::printf("%s: %s\n", argv[i], census.endOf(argv[i]).second.c_str());
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: main_form_screens SEEDS_FOLDER | --ends INPUT...\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Census census;
    census.readSeeds(argv[1]);
    const auto seeds = std::chrono::steady_clock::now();
    census.readCommands();
    const auto commands = std::chrono::steady_clock::now();
    const bool whole = census.report();
    std::printf("seeds %.1f s, commands %.1f s\n",
                std::chrono::duration<double>(seeds - start).count(),
                std::chrono::duration<double>(commands - seeds).count());
    return whole ? 0 : 1;
}
