#pragma once

#include <string>
#include <vector>

#include "platform/gui/WindowBackend.h"

// How the program is started, from its command line:
//   --size WxH         client size in pixels (default 240x320, portrait)
//   --scale N          show every pixel as N x N screen pixels (1-8)
//   --platform NAME    "PocketPC" (touch, the default) or "SmartPhone" (keys only)
//   --headless         no display: a window in memory only
struct StartOptions {
    WindowOptions window;
    std::string platform = "PocketPC";
};

// Reads args (without the program name); false with *error set for an
// unknown option or a bad value.
bool ParseStartOptions(const std::vector<std::string>& args, StartOptions* options,
                       std::string* error);

// The program: keeps to one running copy (a second start brings the first
// window forward and returns 0), makes the window, the form manager and the
// start-up controller, and runs the message loop until the window closes.
// Returns the exit code: 0, or 1 when the options are bad or the window
// cannot be made.
int WinMain(int argc, char** argv);
