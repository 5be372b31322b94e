// Starts the GUI: zelvorant-gui [--size WxH] [--scale N] [--platform PocketPC|SmartPhone]
//                               [--headless] [--exit-when-ready]
#include <memory>

#include "app/AppStartup.h"
#include "app/MainForm.h"
#include "data/Settings.h"
#include "data/ToolkitSettings.h"
#include "foundation/Timer.h"
#include "gui/Image.h"
#include "gui/WinMain.h"
#include "net/HttpRequest.h"

namespace {

// The smoke run's watch: 0 once the main form is ready, 1 when the account
// page is asked for or nothing is ready within a minute.
class ReadyWatch : public TimerTarget {
  public:
    static constexpr int kPollTimer = 401;
    static constexpr int kDeadlineTimer = 402;
    static constexpr int kPollMs = 100;
    static constexpr int kDeadlineMs = 60000;
    static constexpr int kReady = 4;

    ReadyWatch(const AppStartup& app, std::function<void(int)> exit)
        : app_(app), exit_(std::move(exit)) {
        poll_.start(this, kPollTimer, kPollMs, kPollMs);
        deadline_.start(this, kDeadlineTimer, kDeadlineMs, 0);
    }

    void onTimer(int baseId, std::int64_t) override {
        if (baseId == kDeadlineTimer || app_.accountPagesAsked() > 0) {
            finish(1);
        } else if (TheApplication != nullptr && TheApplication->connectionState() == kReady) {
            finish(0);
        }
    }

  private:
    void finish(int code) {
        poll_.stop();
        deadline_.stop();
        exit_(code);
    }

    const AppStartup& app_;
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
    auto application = std::make_shared<Application>();
    application->startup = std::make_unique<AppStartup>(forms);
    if (options.exitWhenReady) {
        application->watch = std::make_unique<ReadyWatch>(*application->startup, std::move(exit));
    }
    application->startup->start();
    return application;
}

}  // namespace

int main(int argc, char** argv) {
    SetHttpGetFunction(&HttpGetBody);
    ApplyToolkitSettings(settings);
    return WinMain(argc, argv, &startApplication);
}
