/*
 * Runs the program from its command line to its exit code. The single-instance check comes before
 * any window is made and decides whether this process goes on at all. The window, the form manager
 * and the start-up controller are then built in that order as locals, so they are destroyed in
 * reverse once the message loop has returned. The instance's listening thread reaches the window
 * through one shared atomic pointer.
 */
#include "gui/WinMain.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "foundation/Device.h"
#include "foundation/EventLoop.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/MainWindow.h"
#include "gui/StartupController.h"
#include "platform/gui/SingleInstance.h"

namespace {

// The end pointer must reach the terminating zero, so "8x" fails. strtol clamps a number too big
// for long, which the range check then refuses. *out is written only on success.
bool parseNumber(const std::string& text, int low, int high, int* out) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != '\0' || value < low || value > high) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

// Splits at the first x: "240x320" gives 240 and 320, while "240x320x2" fails because "320x2" is
// not a whole number. When only the height is bad, *width has already been changed.
bool parseSize(const std::string& text, int* width, int* height) {
    size_t cross = text.find('x');
    return cross != std::string::npos && parseNumber(text.substr(0, cross), 1, 4096, width) &&
           parseNumber(text.substr(cross + 1), 1, 4096, height);
}

String appFolder() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return String();
    }
    std::string folder = exe.parent_path().string();
    return String::fromUtf8Bytes(folder.empty() ? folder : folder + "/");
}

}  // namespace

bool ParseStartOptions(const std::vector<std::string>& args, StartOptions* options,
                       std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--headless") {
            options->window.kind = WindowOptions::Kind::Headless;
            continue;
        }
        if (option == "--exit-when-ready") {
            options->exitWhenReady = true;
            continue;
        }
        if (option != "--size" && option != "--scale" && option != "--platform") {
            *error = "unknown option " + option;
            return false;
        }
        if (i + 1 == args.size()) {
            *error = option + " needs a value";
            return false;
        }
        // Taking the value moves i onto it, so the loop's own step goes on to the next option. A
        // repeated option overwrites the earlier value.
        const std::string& value = args[++i];
        bool good = true;
        if (option == "--size") {
            good = parseSize(value, &options->window.width, &options->window.height);
        } else if (option == "--scale") {
            good = parseNumber(value, 1, 8, &options->window.scale);
        } else {
            good = value == "PocketPC" || value == "SmartPhone";
            options->platform = value;
        }
        if (!good) {
            *error = "bad value for " + option + ": " + value;
            return false;
        }
    }
    return true;
}

int WinMain(int argc, char** argv, ApplicationStart start) {
    StartOptions options;
    std::string error;
    if (!ParseStartOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        std::fprintf(stderr, "zelvorant: %s\n", error.c_str());
        return 1;
    }

    // The listening thread may ask before the window exists; it is told once it does.
    auto shown = std::make_shared<std::atomic<WindowBackend*>>(nullptr);
    // The instance is declared before the window and would by itself be destroyed after it, which
    // is why the end of WinMain resets it by hand.
    auto instance = std::make_unique<SingleInstance>("zelvorant", [shown] {
        if (WindowBackend* window = shown->load()) {
            window->requestActivate();
        }
    });
    switch (instance->start()) {
        case SingleInstance::Role::Second:
            // A run that must reach the ready main form cannot hand over to
            // the copy that runs: it ends as a failure.
            if (options.exitWhenReady) {
                std::fprintf(stderr, "zelvorant: another copy is running\n");
                return 1;
            }
            std::fprintf(stderr, "zelvorant: already running: its window comes to the front\n");
            return 0;
        // A failed lock is only reported: the start goes on as it does for the first copy.
        case SingleInstance::Role::Failed:
            std::fprintf(stderr, "WinMain() no single-instance lock, %s\n",
                         instance->error().c_str());
            break;
        case SingleInstance::Role::First:
            break;
    }

    EventLoop loop;
    std::string notice;
    auto backend = WindowBackend::create(options.window, &error, &notice);
    if (!backend) {
        std::fprintf(stderr, "WinMain() no window, %s\n", error.c_str());
        return 1;
    }
    if (!notice.empty()) {
        std::fprintf(stderr, "zelvorant: %s\n", notice.c_str());
    }
    backend->setTitle(MainWindow::AppTitle);
    // Taken before the move below empties backend; the object keeps its address when its ownership
    // moves.
    shown->store(backend.get());
    MainWindow window(std::move(backend), loop);
    SetWindowShellHooks(window.shellHooks());
    AppFolder = appFolder();
    AppDeviceId = DeviceId();
    FormManager forms;
    TheFormManager = &forms;
    UiThreadId = CurrentThreadId();
    PlatformType = PlatformTypeOf(String(options.platform.c_str()));
    int exitCode = 0;
    std::shared_ptr<void> application;
    // The callback captures locals by reference, so they are declared before the controller and
    // outlive it. exit stores its code before it closes the window, because the code is read once
    // run returns.
    StartupController controller(&forms, [&] {
        if (start) {
            application = start(&forms, options, [&window, &exitCode](int code) {
                exitCode = code;
                window.close();
            });
        }
    });

    int code = window.run();
    // A non-zero result of run takes precedence over the code given to exit.
    if (code == 0) {
        code = exitCode;
    }
    // Dropped by hand here, while the shell hooks and TheFormManager are still set.
    application.reset();

    // The listening thread ends before the window it may call.
    instance.reset();
    SetWindowShellHooks({});
    TheFormManager = nullptr;
    return code;
}
