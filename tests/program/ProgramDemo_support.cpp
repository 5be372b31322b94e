/*
 * Sets up a test's peers, display and program, and drives the program's menus by keyboard. The
 * constructor stops early on failure and leaves ready_ false, so a test asks problem() before
 * going on. Each start builds its environment from env, while restart() relies on the copy of the
 * user folder taken before the first start. ChooseFromMenu finds menu items by comparing the
 * screen's texts before and after a key.
 */
#include "ProgramDemo_support.h"

#include <gtest/gtest.h>

#include <filesystem>

Demo::Demo(const std::string& platformName, DemoSetup setup)
    : platform(platformName), env(std::move(setup.env)) {
    x.setKeyFailure([](const std::string& why) { ADD_FAILURE() << why; });
    if (!peers.ok() || !x.running() || (setup.windowManager && !x.startWindowManager())) {
        return;
    }
    std::filesystem::create_directories(scratch_.file("run"));
    std::filesystem::permissions(scratch_.file("run"), std::filesystem::perms::owner_all);
    // emplace keeps an existing entry, so a value from the setup wins over these two.
    env.emplace("SSL_CERT_FILE", peers.value("ca_file"));
    env.emplace("XDG_RUNTIME_DIR", scratch_.file("run"));
    // Must come before the first start, while the folder is still untouched by the program.
    std::filesystem::copy(peers.home(), scratch_.file("home"),
                          std::filesystem::copy_options::recursive);
    ready_ = true;
    if (setup.started) {
        program = start();
    }
}

std::string Demo::problem() const {
    if (!peers.ok()) {
        return peers.error();
    }
    if (!ready_) {
        return x.error();
    }
    // A null program is no problem here: with setup.started false, the test starts its own.
    return program == nullptr || program->started() ? std::string() : "the program did not start";
}

std::unique_ptr<ProgramRun> Demo::start(const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& more) {
    std::map<std::string, std::string> all = env;
    for (const auto& [name, value] : more) {
        all[name] = value;
    }
    auto program = std::make_unique<ProgramRun>(x, peers.home(), platform, all, args);
    // The callback holds this Demo, so the returned run must not use it after the Demo is gone.
    program->setPeers([this] { return peers.pids(); });
    return program;
}

void Demo::restart() {
    // The old run goes first, so that it cannot write into the folder being replaced.
    program.reset();
    std::filesystem::remove_all(peers.home());
    std::filesystem::copy(scratch_.file("home"), peers.home(),
                          std::filesystem::copy_options::recursive);
    if (!peers.resetAccount()) {
        ADD_FAILURE() << "the demo account's password was not set back on the server";
    }
    program = start();
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) {
        all += "\n  " + text;
    }
    return all;
}

std::vector<std::string> WithoutSoftKeys(const std::vector<std::string>& texts) {
    std::vector<std::string> result;
    for (const std::string& text : texts) {
        if (text.rfind("soft-key: ", 0) != 0) {
            result.push_back(text);
        }
    }
    return result;
}

// Skips the common beginning: {A, B} then {A, B, Open, Quit} gives {Open, Quit}. Soft key texts
// are left out first, as a changed one would end the match early.
std::vector<std::string> Added(const std::vector<std::string>& before,
                               const std::vector<std::string>& after) {
    std::vector<std::string> a = WithoutSoftKeys(before);
    std::vector<std::string> b = WithoutSoftKeys(after);
    size_t same = 0;
    while (same < a.size() && same < b.size() && a[same] == b[same]) {
        ++same;
    }
    return std::vector<std::string>(b.begin() + static_cast<long>(same), b.end());
}

bool ChooseFromMenu(ProgramRun& program, const std::string& key,
                    const std::vector<std::string>& labels) {
    std::vector<std::string> shown = program.texts();
    program.x().key(key);
    size_t open = 1;
    for (const std::string& label : labels) {
        // A submenu may show a round after the key that opened it.
        const auto has = [&] {
            const std::vector<std::string> items = Added(shown, program.texts());
            return std::find(items.begin(), items.end(), label) != items.end();
        };
        if (!program.caughtUp(kCaughtUpMs) || !program.waitFor(has, kSubmenuMs)) {
            // One Escape for each menu opened so far.
            for (; open > 0; --open) {
                program.x().key("Escape");
            }
            program.caughtUp(kCaughtUpMs);
            return false;
        }
        const std::vector<std::string> items = Added(shown, program.texts());
        const auto at = std::find(items.begin(), items.end(), label);
        // Counts on the first item being selected on opening: the third item takes two Downs.
        for (auto step = items.begin(); step != at; ++step) {
            program.x().key("Down");
        }
        // Taken before Return, so the next round sees only the submenu's items as added.
        shown = program.texts();
        program.x().key("Return");
        ++open;
    }
    return program.caughtUp(kCaughtUpMs);
}
