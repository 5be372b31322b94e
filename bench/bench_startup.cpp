// links: gui
// The program's start, in two figures:
// - the splash's first paint on the headless 240x320 window: from nothing to
//   the splash picture presented (the window, the form manager and the
//   start-up controller made, one round of the loop), then the work of the
//   start that follows it 200 ms later (pictures and texts); the first run
//   in this process (fonts and files cold) and the median of 20 more;
// - the client program from its launch to the ready main form, logged in
//   to a prosody on loopback with the demo's account and settings
//   (tools/demo_peers.py), without a window or sound, and its peak resident
//   set; five runs (or as many as asked) on one server, each on a fresh
//   user folder. The time holds the fixed 3 s pause the start makes before
//   the main form;
// - the same in a window, on a private virtual X server (Xvfb), when there
//   is one: the program's own path with its window, renderer and fonts; and
//   its first frame: from the launch until the X server shows the splash in
//   the program's window, pixel for pixel as the headless run above painted
//   it (the window's pixels read back from the server every millisecond).
// Prints the figures; runs a few seconds. The one argument, when given, is
// the number of client runs of each kind (five without it).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HeadlessToolkit.h"
#include "gui/StartupController.h"
#include "platform/gui/PaintBuffer.h"
#include "tests/integration/PeerServer.h"
#include "tests/program/XServer_support.h"

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct SplashTimes {
    double paintMs = 0;  // start to the splash presented
    double initMs = 0;   // the start's work after the splash
};

// One start to the splash and its work after it; the splash's pixels go to
// frame when given.
SplashTimes SplashOnce(PaintBuffer* frame = nullptr) {
    SplashTimes times;
    const Steady::time_point start = Steady::now();
    HeadlessToolkit toolkit("zel-bench-startup");
    StartupController controller(toolkit.forms.get());
    auto& window = static_cast<HeadlessWindow&>(toolkit.window->backend());
    while (window.presentCount() == 0) {
        toolkit.window->pump(0);
    }
    times.paintMs = MsSince(start);
    if (frame != nullptr) {
        *frame = window.buffer();
    }
    const Steady::time_point init = Steady::now();
    controller.init();
    times.initMs = MsSince(init);
    return times;
}

// The splash as the headless window shows it, for the windowed runs to find.
PaintBuffer MeasureSplash() {
    PaintBuffer splash(0, 0);
    const SplashTimes cold = SplashOnce(&splash);
    std::vector<double> paints;
    std::vector<double> inits;
    for (int i = 0; i < 20; ++i) {
        const SplashTimes warm = SplashOnce();
        paints.push_back(warm.paintMs);
        inits.push_back(warm.initMs);
    }
    std::printf("splash first paint: %.1f ms cold, %.1f ms warm (median of %zu)\n", cold.paintMs,
                Median(paints), paints.size());
    std::printf("start work after the splash (pictures, texts): %.1f ms cold, %.1f ms warm\n",
                cold.initMs, Median(inits));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident set of the splash runs: %ld KiB\n", usage.ru_maxrss);
    return splash;
}

// Whether the window's top left shows frame, every pixel.
bool Shows(const PaintBuffer& window, const PaintBuffer& frame) {
    if (window.width() < frame.width() || window.height() < frame.height()) {
        return false;
    }
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (window.pixel(x, y) != frame.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

// Runs argv with the extra environment entries, its output going to log,
// and waits up to timeoutS; the exit code (-1 when it did not start or was
// stopped for its time), its wall time and peak resident set. With a
// firstFrame check, asked every millisecond until it holds: the time from the
// launch until it did (-1: never).
struct Launch {
    int code = -1;
    double ms = 0;
    long peakKiB = 0;
    double firstFrameMs = -1;
};

Launch RunClient(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 const std::string& log, int timeoutS,
                 const std::function<bool()>& firstFrame = nullptr) {
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const auto& x) {
            return x.compare(0, name.size(), name) == 0;
        });
        if (!replaced) {
            envText.push_back(entry);
        }
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : envText) {
        env.push_back(const_cast<char*>(e.c_str()));
    }
    env.push_back(nullptr);

    Launch launch;
    const Steady::time_point start = Steady::now();
    posix_spawn_file_actions_t output;
    posix_spawn_file_actions_init(&output);
    posix_spawn_file_actions_addopen(&output, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&output, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &output, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&output);
    if (spawned != 0) {
        return launch;
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            break;
        }
        if (MsSince(start) > timeoutS * 1000.0) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return launch;
        }
        const bool watching = firstFrame && launch.firstFrameMs < 0;
        if (watching && firstFrame()) {
            launch.firstFrameMs = MsSince(start);
        }
        usleep(watching ? 1000 : 2000);
    }
    launch.ms = MsSince(start);
    launch.peakKiB = usage.ru_maxrss;
    launch.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return launch;
}

// The last lines of a file.
std::string Tail(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::string tail;
    for (size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) {
        tail += lines[i] + "\n";
    }
    return tail;
}

void MeasureReadyMainForm(const PaintBuffer& splash, int runs) {
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("zel-bench-startup-" + std::to_string(getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work / "run");
    std::filesystem::permissions(work / "run", std::filesystem::perms::owner_all);
    const std::string server = (work / "server").string();
    const std::string peers = ZEL_SOURCE_DIR "/tools/demo_peers.py";
    std::string output;
    if (RunProgram({"/usr/bin/python3", peers, "start", server}, output, 120) != 0) {
        std::printf("start to ready main form: not measured, the server did not start:\n%s",
                    output.c_str());
        std::filesystem::remove_all(work);
        return;
    }
    const std::string log = (work / "client.log").string();
    int serial = 0;
    // The runs of the client with its extra arguments and environment; with a
    // display, the first frame too.
    auto measure = [&](const char* what, const std::vector<std::string>& extraArgs,
                       const std::vector<std::string>& extraEnv, XServer* display = nullptr) {
        std::vector<double> times;
        std::vector<double> firstFrames;
        std::vector<long> peaks;
        std::string failure;
        for (int run = 0; run < runs && failure.empty(); ++run) {
            const std::string home = (work / ("home" + std::to_string(++serial))).string();
            if (RunProgram({"/usr/bin/python3", peers, "client", server, home,
                            ZEL_SOURCE_DIR "/assets/endpoints.txt"},
                           output, 60) != 0) {
                failure = "the client's folder could not be made: " + output;
                break;
            }
            std::vector<std::string> argv = {ZEL_CLIENT_PROGRAM};
            argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
            argv.push_back("--exit-when-ready");
            std::vector<std::string> env = {
                "ZELVORANT_HOME=" + home, "SSL_CERT_FILE=" + server + "/pki/ca.crt",
                "XDG_RUNTIME_DIR=" + (work / "run").string(), "ZEL_AUDIO=null"};
            env.insert(env.end(), extraEnv.begin(), extraEnv.end());
            std::function<bool()> firstFrame;
            if (display != nullptr) {
                firstFrame = [display, &splash] {
                    PaintBuffer window(0, 0);
                    return display->screenshot(window) && Shows(window, splash);
                };
            }
            const Launch launch = RunClient(argv, env, log, 90, firstFrame);
            if (launch.code != 0) {
                failure = "the client ended with " + std::to_string(launch.code) +
                          " (1: not at the ready main form); its output:\n" + Tail(log);
                break;
            }
            if (display != nullptr && launch.firstFrameMs < 0) {
                failure = "the splash was not seen in the window";
                break;
            }
            times.push_back(launch.ms);
            peaks.push_back(launch.peakKiB);
            firstFrames.push_back(launch.firstFrameMs);
        }
        if (!failure.empty()) {
            std::printf("%s, start to ready main form: not measured, %s\n", what, failure.c_str());
            return;
        }
        std::printf(
            "%s, start to ready main form on prosody (3 s of it the start's pause): %.0f ms "
            "first, %.0f ms median of %zu, %.0f ms worst\n",
            what, times.front(), Median(times), times.size(),
            *std::max_element(times.begin(), times.end()));
        std::printf("%s, peak resident set of the client: %ld KiB (the most of %zu runs)\n", what,
                    *std::max_element(peaks.begin(), peaks.end()), peaks.size());
        if (display != nullptr) {
            std::printf(
                "%s, launch to the splash's first frame shown: %.0f ms first, %.0f ms median, "
                "%.0f ms worst (",
                what, firstFrames.front(), Median(firstFrames),
                *std::max_element(firstFrames.begin(), firstFrames.end()));
            for (size_t i = 0; i < firstFrames.size(); ++i) {
                std::printf("%s%.0f", i == 0 ? "" : " ", firstFrames[i]);
            }
            std::printf(")\n");
        }
    };
    measure("headless", {"--headless"}, {});
    XServer display;
    if (display.running()) {
        measure("in a window", {}, {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11"}, &display);
    } else {
        std::printf("in a window: not measured, %s\n", display.error().c_str());
    }
    RunProgram({"/usr/bin/python3", peers, "stop", server}, output, 60);
    std::filesystem::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_startup [RUNS], RUNS at least 1\n");
        return 2;
    }
    const PaintBuffer splash = MeasureSplash();
    MeasureReadyMainForm(splash, runs);
    return 0;
}
