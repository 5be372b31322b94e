// Starts the GUI: zelvorant-gui [--size WxH] [--scale N] [--platform PocketPC|SmartPhone]
//                               [--headless] [--exit-when-ready]
// ZEL_TEXT_DUMP=FILE in the environment: after each paint FILE holds the
// texts on screen (MainWindow::setTextDump), for the program's own tests.
// ZEL_INTENT_CHECK=1: after each round of the loop the program checks that
// its commands acted on the contact chosen and that no list stands scrolled
// past its end, and ends with an "intent: " line at the first fault
// (IntentCheck), for the key walk.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/AppStartup.h"
#include "app/IntentCheck.h"
#include "app/MainForm.h"
#include "data/Settings.h"
#include "data/ToolkitSettings.h"
#include "foundation/Timer.h"
#include "gui/GuiValues.h"
#include "gui/Image.h"
#include "gui/MainWindow.h"
#include "gui/WinMain.h"
#include "net/HttpRequest.h"
#include "platform/ProgramThread.h"
#include "tools/ClientMain.h"

namespace {

// The smoke run's watch: once the main form is ready it leaves through the
// main form's exit command, as a user does (0), so that the run checks the
// whole way out too; 1 when the account page is asked for, or when nothing is
// ready or the exit has not ended the loop within a minute.
class ReadyWatch final : public TimerTarget {
  public:
    static constexpr int kPollTimer = 401;
    static constexpr int kDeadlineTimer = 402;
    static constexpr int kPollMs = 100;
    static constexpr int kDeadlineMs = 60000;
    static constexpr int kReady = 4;
    static constexpr int kExitCommand = 51014;

    ReadyWatch(AppStartup& app, std::function<void(int)> exit) : app_(app), exit_(std::move(exit)) {
        poll_.start(this, kPollTimer, kPollMs, kPollMs);
        deadline_.start(this, kDeadlineTimer, kDeadlineMs, 0);
    }

    void onTimer(int baseId, std::int64_t) override {
        if (baseId == kDeadlineTimer || app_.accountPagesAsked() > 0) {
            finish(1);
        } else if (TheApplication != nullptr && TheApplication->connectionState() == kReady &&
                   app_.mainForm() != nullptr) {
            poll_.stop();
            app_.mainForm()->onCommand(kExitCommand);
        }
    }

  private:
    void finish(int code) {
        poll_.stop();
        deadline_.stop();
        exit_(code);
    }

    AppStartup& app_;
    std::function<void(int)> exit_;
    Timer poll_;
    Timer deadline_;
};

// What the program keeps while it runs: the start-up host and its watch.
struct Application {
    std::unique_ptr<AppStartup> startup;
    std::unique_ptr<ReadyWatch> watch;
};

std::shared_ptr<void> startApplication(FormManager* forms, const StartOptions& options,
                                       std::function<void(int)> exit) {
    // The program's own tests read what is on screen from the text dump.
    if (const char* dump = std::getenv("ZEL_TEXT_DUMP"); dump != nullptr && TheMainWindow) {
        TheMainWindow->setTextDump(dump);
    }
    auto application = std::make_shared<Application>();
    application->startup = std::make_unique<AppStartup>(forms);
    if (options.exitWhenReady) {
        application->watch = std::make_unique<ReadyWatch>(*application->startup, std::move(exit));
    }
    IntentCheck::InstallFromEnvironment(*forms, [kept = std::weak_ptr<Application>(application)] {
        const std::shared_ptr<Application> running = kept.lock();
        return running != nullptr ? running->startup->mainForm() : nullptr;
    });
    application->startup->start();
    return application;
}

bool HasOption(int argc, char** argv, const std::string& option) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == option) {
            return true;
        }
    }
    return false;
}

}  // namespace

int ClientMain(int argc, char** argv) {
    SetHttpGetFunction(&HttpGetBody);
    ApplyToolkitSettings(settings);
    int code = WinMain(argc, argv, &startApplication);
    // The smoke run also checks that the way out left no thread of ours
    // behind: the book of the threads the program started, whatever they
    // call themselves (the outside libraries' threads are theirs).
    if (code == 0 && HasOption(argc, argv, "--exit-when-ready")) {
        const std::vector<std::string> left = RunningProgramThreads();
        if (!left.empty()) {
            std::string names;
            for (const std::string& name : left) {
                names += (names.empty() ? "" : ", ") + name;
            }
            std::fprintf(stderr, "zelvorant: %zu thread(s) still running at the end: %s\n",
                         left.size(), names.c_str());
            code = 1;
        }
    }
    return code;
}
