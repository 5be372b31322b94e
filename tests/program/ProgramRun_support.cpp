/*
 * Runs the GUI program as a child process on a test X display and lets a test observe it from
 * outside. The constructor builds the environment and command line and spawns the child, whose
 * text dump and log then land in the run's scratch folder. The readers parse those files anew on
 * each call, so two calls may see different frames. The waits poll them against deadlines that
 * also watch the display server and any peers. The child's exit status is collected once and kept,
 * and the ending queries share it.
 */
#include "ProgramRun_support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "BusyDeadline_support.h"
#include "platform/gui/PaintBuffer.h"
#include "platform/gui/Picture.h"
#include "tests/gui/Reference_support.h"

namespace {

constexpr int kPollMs = 50;
// Longer than a whole turn of the slowest animation on a screen (the wait
// popup: 4 pictures, 200 ms each), with room for a loaded machine.
constexpr int kAnimationTurnMs = 1500;
// The grace period between SIGTERM and SIGKILL when the run is destroyed.
constexpr int kEndWaitMs = 5000;
const char kSoftKey[] = "soft-key: ";
// poll(2) on x86-64, and its timeout -1 as /proc shows the arguments.
const char kPollSyscall[] = "7";
const char kNoTimeout[] = "0xffffffffffffffff";

}  // namespace

std::string ProgramOutputFolder() {
    return ZEL_TEST_OUTPUT_DIR "/";
}

ProgramRun::ProgramRun(XServer& x, const std::string& home, const std::string& platform,
                       const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& args)
    : x_(x), platform_(platform) {
    // Three layers fill this map, later ones winning: the test's own environment, the run's
    // settings, then the caller's env.
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        // Only the first equals sign splits, so "A=b=c" gives the name A and the value "b=c".
        const size_t equals = text.find('=');
        if (equals != std::string::npos) {
            values[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    // A home and a lock folder of the run's own (fonts look the same for
    // every user; a client running on this machine does not answer for it),
    // the display of the test, no sound.
    std::filesystem::create_directories(scratch_.file("home"));
    std::filesystem::create_directories(scratch_.file("run"));
    // The XDG rules want the runtime folder open to its owner alone, mode 0700, whatever the umask
    // left.
    std::filesystem::permissions(scratch_.file("run"), std::filesystem::perms::owner_all);
    values["HOME"] = scratch_.file("home");
    values["XDG_RUNTIME_DIR"] = scratch_.file("run");
    // With these gone, programs that follow the XDG rules fall back to folders under HOME, which
    // is the run's own.
    values.erase("XDG_CONFIG_HOME");
    values.erase("XDG_DATA_HOME");
    values.erase("XDG_CACHE_HOME");
    values.erase("WAYLAND_DISPLAY");
    values["DISPLAY"] = x.name();
    values["SDL_VIDEODRIVER"] = "x11";
    values["ZEL_AUDIO"] = "null";
    values["ZELVORANT_HOME"] = home;
    values["ZEL_TEXT_DUMP"] = scratch_.file("screen.txt");
    // Applied last, so a caller can replace or drop even the run's own settings: {"SSL_CERT_FILE",
    // ""} removes that variable from the child.
    for (const auto& [name, value] : env) {
        if (value.empty()) {
            values.erase(name);
        } else {
            values[name] = value;
        }
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : values) {
        envText.push_back(name + "=" + value);
    }
    // These pointers reach into envText, which must be complete before they are taken and stay
    // unchanged until the spawn, since a growing vector moves its strings.
    std::vector<char*> envp;
    for (std::string& text : envText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    // Another build of the program may be tried with the same tests.
    const char* other = std::getenv("ZEL_TEST_PROGRAM");
    std::vector<std::string> line = {other != nullptr ? other : ZEL_PROGRAM, "--size", "240x320",
                                     "--platform", platform};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : line) {
        argv.push_back(arg.data());
    }
    // Both argv and envp must end with a null pointer; posix_spawn takes no length.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    std::error_code error;
    std::filesystem::create_directories(ProgramOutputFolder(), error);
    log_ = scratch_.file("program.log");
    // The order matters: standard output goes to the file first, then standard error is made a
    // copy of it. Sharing one open file, the two streams append after each other instead of
    // overwriting.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    // A failed spawn does not throw. It leaves pid_ at 0, which ended() reports as "not started".
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&files);
}

ProgramRun::~ProgramRun() {
    // Calling ended() also collects a child that has already finished, so no signal goes to a
    // process number the system may have reused.
    if (pid_ <= 0 || !ended().empty()) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < kEndWaitMs; waited += kPollMs) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    // SIGKILL can't be caught, so the blocking wait after it ends and leaves no zombie.
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
}

int ProgramRun::waitExit(int ms) {
    // The bound is included, so 100 ms checks at 0, 50 and 100, and 0 ms still checks once. This
    // counts plain sleeps, without the stretching waitFor has.
    for (int waited = 0; waited <= ms; waited += kPollMs) {
        if (!ended().empty()) {
            // For a program that never started, ended() is not empty either, and the initial
            // status_ of 0 would read as a clean exit; reaped_ rules that out.
            return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return -1;
}

std::string ProgramRun::ended() {
    if (pid_ <= 0) {
        return "not started";
    }
    // A child can be waited for successfully only once, so reaped_ guards the call and status_
    // keeps the answer for later queries.
    if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
        reaped_ = true;
    }
    if (!reaped_) {
        return std::string();
    }
    if (WIFSIGNALED(status_)) {
        return "killed by signal " + std::to_string(WTERMSIG(status_)) + " (" +
               strsignal(WTERMSIG(status_)) + ")";
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status_));
}

bool ProgramRun::crashed() {
    // ended() has to run first because it fills status_. A program that never started gives false
    // here, so check started() separately.
    return !ended().empty() && (WIFSIGNALED(status_) || WEXITSTATUS(status_) != 0);
}

std::string ProgramRun::sanitizerReport() const {
    const std::string output = log();
    // The marks are tried in this order, so an AddressSanitizer report is returned even when a
    // "runtime error: " line stands earlier in the log.
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "WARNING: ThreadSanitizer", "runtime error: "}) {
        const size_t at = output.find(mark);
        if (at != std::string::npos) {
            // Steps back to the start of the marked line; with no newline before it, the report
            // begins at the start of the log.
            const size_t line = output.rfind('\n', at);
            return output.substr(line == std::string::npos ? 0 : line + 1);
        }
    }
    return std::string();
}

std::vector<std::string> ProgramRun::texts() const {
    std::istringstream lines(ReadFile(scratch_.file("screen.txt")));
    std::vector<std::string> result;
    std::string line;
    std::getline(lines, line);  // the count of frames
    while (std::getline(lines, line)) {
        result.push_back(line);
    }
    return result;
}

std::string ProgramRun::log() const {
    return ReadFile(log_);
}

int ProgramRun::frames() const {
    const std::string dump = ReadFile(scratch_.file("screen.txt"));
    // atoi stops at the end of the first line, so only the frame count is read.
    return dump.empty() ? 0 : std::atoi(dump.c_str());
}

std::string ProgramRun::title() const {
    std::vector<std::string> all = texts();
    // A frame whose first text is already a soft-key line has no title.
    return all.empty() || all[0].rfind(kSoftKey, 0) == 0 ? std::string() : all[0];
}

std::string ProgramRun::softKey(bool right) const {
    std::vector<std::string> labels;
    for (const std::string& text : texts()) {
        if (text.rfind(kSoftKey, 0) == 0) {
            // sizeof counts the terminating null, so 11 - 1 drops the 10 characters of the prefix.
            labels.push_back(text.substr(sizeof kSoftKey - 1));
        }
    }
    // The first label is the left key's, the second the right's. Any count other than two gives an
    // empty string, as does an empty dump.
    return labels.size() == 2 ? labels[right ? 1 : 0] : std::string();
}

bool ProgramRun::shows(const std::string& part) const {
    for (const std::string& text : texts()) {
        if (text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

BusyDeadline ProgramRun::deadline(int ms) const {
    std::vector<pid_t> watched = {pid_, x_.serverPid()};
    if (peers_) {
        for (pid_t pid : peers_()) {
            watched.push_back(pid);
        }
    }
    return BusyDeadline(std::move(watched), ms);
}

bool ProgramRun::waitFor(const std::function<bool()>& done, int ms, int pollMs) const {
    BusyDeadline end = deadline(ms);
    // The condition is asked before the deadline, so one that already holds succeeds even with ms
    // at 0.
    while (!done()) {
        if (end.passed()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

bool ProgramRun::waitForFrameAfter(int count, int ms) const {
    return waitFor([&] { return frames() > count; }, ms);
}

void ProgramRun::settle(int quietMs, int ms) const {
    int last = frames();
    // Two bounds run together: quiet starts over at each new frame, end does not. With 400 ms of
    // quiet wanted, a frame seen after 350 ms starts a fresh 400. Running out of time returns just
    // like quiet does, so callers can't tell them apart.
    BusyDeadline quiet = deadline(quietMs);
    BusyDeadline end = deadline(ms);
    while (!end.passed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        const int now = frames();
        if (now != last) {
            last = now;
            quiet = deadline(quietMs);
        } else if (quiet.passed()) {
            return;
        }
    }
}

bool ProgramRun::caughtUp(int ms) {
    BusyDeadline end = deadline(ms);
    // Cleared first, so text from an earlier timeout never outlives a later call. It also stays
    // empty when the program is found to have ended here or in the loop below.
    lastWait_.clear();
    if (!ended().empty()) {
        return false;
    }
    if (!x_.ping(pid_, [&] { return end.passed(); })) {
        lastWait_ = end.spent();
        return false;
    }
    // The ping was read with the input before it; the round that handles
    // that input paints before the loop waits again.
    while (ended().empty()) {
        if (waitingForEvents()) {
            return true;
        }
        if (end.passed()) {
            lastWait_ = end.spent();
            return false;
        }
        // A much shorter step than kPollMs, as the program usually needs little time to come back
        // to its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The UI thread (the process's first) blocked in poll with a timeout is the
// window's wait for events until the next timer; the waits for the display
// server's replies have none.
bool ProgramRun::waitingForEvents() const {
    // The line holds the call's number, then its arguments in hex; for poll these are the
    // descriptors, their count and the timeout. A thread that isn't blocked shows "running"
    // instead, which fails the comparison, as does an empty read.
    std::istringstream fields(
        ReadFile("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/syscall"));
    std::string number;
    std::string fds;
    std::string count;
    std::string timeout;
    fields >> number >> fds >> count >> timeout;
    return number == kPollSyscall && timeout != kNoTimeout;
}

std::string ProgramRun::screenshot(const std::string& name) {
    PaintBuffer shot(1, 1);
    if (!x_.screenshot(shot)) {
        return std::string();
    }
    std::error_code error;
    std::filesystem::create_directories(ProgramOutputFolder(), error);
    const std::string path = ProgramOutputFolder() + name + ".png";
    return shot.savePng(path) ? path : std::string();
}

testing::AssertionResult ProgramRun::matchesReference(const std::string& name) {
    // A screen that animates (the wait popup's picture turns every 200 ms)
    // shows the reference's frame once in each turn: each frame painted
    // within a turn is compared until one matches.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnimationTurnMs);
    for (;;) {
        // Read before the screenshot: a frame painted between the two then counts as new below and
        // is compared too, rather than missed.
        const int painted = frames();
        const std::string shotPath = screenshot(name);
        auto shot = Picture::load(shotPath);
        if (!shot) {
            return testing::AssertionFailure() << "no screenshot of " << name;
        }
        // The size comes from the shot itself, so a 240x320 window showing "contacts" is held
        // against program-contacts-240x320.png.
        const std::string reference = ReferenceFolder() + "program-" + name + "-" +
                                      std::to_string(shot->width()) + "x" +
                                      std::to_string(shot->height()) + ".png";
        // When refreshing, the first shot becomes the reference without any comparison, whichever
        // frame of an animation it caught.
        if (RefreshingReferences()) {
            std::filesystem::copy_file(shotPath, reference,
                                       std::filesystem::copy_options::overwrite_existing);
            return testing::AssertionSuccess();
        }
        auto expected = Picture::load(reference);
        if (!expected) {
            return testing::AssertionFailure()
                   << "no reference " << reference << "; this run's screen " << shotPath;
        }
        PaintBuffer map(1, 1);
        PictureDifference difference = ComparePictures(*shot, *expected, &map);
        if (WithinTolerance(difference)) {
            return testing::AssertionSuccess();
        }
        // Only a newly painted frame is worth another comparison. A still screen that differs
        // therefore waits out the rest of the turn before it fails.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() > 0 && waitForFrameAfter(painted, static_cast<int>(left.count()))) {
            continue;
        }
        // Only the last comparison's difference is saved, matching the last shot, since each round
        // overwrites the screenshot of the same name.
        const std::string mapPath = ProgramOutputFolder() + name + ".diff.png";
        map.savePng(mapPath);
        return testing::AssertionFailure()
               << "the screen differs from " << reference << ": " << difference.off << " of "
               << difference.total << " pixels off, the first at (" << difference.firstX << ", "
               << difference.firstY << "); this run's screen " << shotPath << ", the difference "
               << mapPath;
    }
}
