#pragma once

#include <cstdint>
#include <functional>

#include "foundation/Timer.h"
#include "gui/SplashImage.h"

class FormManager;

// What runs the program's start: it shows the splash picture at once and,
// 200 ms later, prepares the tables the forms use: the status-icon sizes from
// the small font, the pictures and the texts of the language. Made on the UI
// thread right after the form manager, before the message loop runs. The
// application's own start (settings, caches, its first form) follows as the
// continuation given, which the toolkit cannot name itself.
class StartupController : public TimerTarget {
  public:
    using Continuation = std::function<void()>;

    static constexpr int InitTimerId = 291;
    static constexpr int InitDelayMs = 200;
    // The language read at start until the settings name another.
    static constexpr const char* DefaultLanguage = "en";

    explicit StartupController(FormManager* forms, Continuation next = nullptr);
    ~StartupController();
    StartupController(const StartupController&) = delete;
    StartupController& operator=(const StartupController&) = delete;

    void onTimer(int baseId, std::int64_t instance) override;
    // The work of the start, run by the 200 ms timer.
    void init();
    bool initialised() const { return initialised_; }
    Screen& splash() { return splash_; }

  private:
    FormManager* forms_;
    SplashImage splash_;
    Continuation next_;
    Timer initTimer_;
    bool initialised_ = false;
};

// The one start-up controller; null before it is made.
extern StartupController* TheStartupController;
