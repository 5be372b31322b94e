#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/WindowBackend.h"

// How the program is started, from its command line:
//   --size WxH         client size in pixels (default 240x320, portrait)
//   --scale N          show every pixel as N x N screen pixels (1-8)
//   --platform NAME    "PocketPC" (touch, the default) or "SmartPhone" (keys only)
//   --headless         no display: a window in memory only
//   --exit-when-ready  a smoke run: ends with 0 once the main form is ready,
//                      with 1 on the account page, after 60 s or when another
//                      copy runs
struct StartOptions {
    WindowOptions window;
    std::string platform = "PocketPC";
    bool exitWhenReady = false;
};

class FormManager;

// The application's part of the start, run once the toolkit's start-up has
// prepared its tables. exit ends the message loop with that exit code. What
// it answers is kept until the loop ends and destroyed before the form
// manager.
using ApplicationStart = std::function<std::shared_ptr<void>(
    FormManager* forms, const StartOptions& options, std::function<void(int)> exit)>;

// Reads args (without the program name); false with *error set for an
// unknown option or a bad value.
bool ParseStartOptions(const std::vector<std::string>& args, StartOptions* options,
                       std::string* error);

// The program: keeps to one running copy (a second start brings the first
// window forward and returns 0), makes the window, the form manager and the
// start-up controller, and runs the message loop until the window closes.
// Returns the exit code: 0 (or the one given to exit), or 1 when the
// options are bad or the window cannot be made.
int WinMain(int argc, char** argv, ApplicationStart start = nullptr);
