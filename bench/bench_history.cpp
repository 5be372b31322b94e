// links: data
// The whole history of a contact whose history file holds 200 MB (or the
// MB given): a chat view on a form of the headless 240x320 window opens it,
// then the user asks for an earlier piece 50 times. Each step is the GUI
// thread's work from the command to the painted screen. Prints the file, the
// time of the opening step and of the longest step beside the goal, the
// messages shown, and the resident set before, after the opening, after the
// pieces and at its peak beside the goal. The file is written just before, so it is read from the
// page cache.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "HeadlessToolkit.h"
#include "ProcessMemory.h"
#include "data/ChatHistory.h"
#include "data/Settings.h"
#include "foundation/Folders.h"
#include "gui/ChatPanel.h"
#include "gui/Form.h"
#include "gui/KeyCode.h"

namespace {

constexpr double kGoalStepMs = 100;
constexpr long kGoalResidentKb = 64 * 1024;
constexpr int kEarlierPieces = 50;
const char* const kContact = "bob@example.org";

using SteadyClock = std::chrono::steady_clock;

double MillisSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// Chat lines of every length up to a few hundred bytes, and every 5,000th a
// body of 16 KB, until the file holds megabytes MB. The number of lines.
long WriteHistory(const std::string& path, long megabytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const long bytes = megabytes << 20;
    long written = 0;
    long lines = 0;
    std::string line;
    for (unsigned n = 1; written < bytes; ++n, ++lines) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2024-01-01 %02u:%02u:%02u", n / 3600 % 24, n / 60 % 60,
                      n % 60);
        line = stamp;
        line += n % 2 == 0 ? "\t>Me\t" : "\t<Bob\t";
        const unsigned length = n % 5000 == 0 ? 16384 : 20 + (n * 2654435761u) % 300;
        while (line.size() < length) {
            line += "word" + std::to_string(n * 40503u % 100000) + " ";
        }
        line += "\r\n";
        out << line;
        written += static_cast<long>(line.size());
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
    HeadlessToolkit toolkit("zel-bench-history");
    settings.historyEnable = true;
    settings.showMessageTime = true;
    const std::string path = (HistoryFolder() + kContact + "_2024-01-01.txt").toUtf8Bytes();
    std::filesystem::create_directories(HistoryFolder().toUtf8Bytes());
    const long lines = WriteHistory(path, megabytes);

    auto form = std::make_unique<Form>(toolkit.forms.get());
    form->setTitle("Bob", nullptr);
    auto made = std::make_unique<ChatPanel>();
    made->init(form.get(), ScreenWidth(), form->contentHeight(), true, 0, 0, 0);
    ChatPanel* view = made.get();
    form->replaceContentPanel(std::move(made));
    form->show(nullptr);
    toolkit.window->pump(0);
    const long residentBefore = ResidentKb();

    const auto step = [&](auto&& work) {
        const auto start = SteadyClock::now();
        work();
        RepaintIfCurrent(form.get());
        toolkit.window->pump(0);
        return MillisSince(start);
    };
    const double openMs = step([&] { LoadHistory(kContact, view, true); });
    const int firstShown = view->count();
    const long residentOpened = ResidentKb();
    double longestMs = openMs;
    for (int i = 0; i < kEarlierPieces; ++i) {
        longestMs = std::max(longestMs, step([&] {
                                 view->select(0, false);
                                 view->keyPressed(KeyCode::Fire);
                             }));
    }
    const long residentAfter = ResidentKb();
    const long peak = PeakResidentKb();
    std::printf("whole history of a %ld MB file, %ld lines (page cache)\n", megabytes, lines);
    std::printf("  opened, the newest piece shown %8.1f ms (goal <= %.0f ms)%s\n", openMs,
                kGoalStepMs, openMs <= kGoalStepMs ? "" : " OVER");
    std::printf("    rows shown                   %8d\n", firstShown);
    std::printf("    resident then                %8ld kB\n", residentOpened);
    std::printf("  longest step of %d more pieces %8.1f ms (goal <= %.0f ms)%s\n", kEarlierPieces,
                longestMs, kGoalStepMs, longestMs <= kGoalStepMs ? "" : " OVER");
    std::printf("    rows shown then              %8d\n", view->count());
    std::printf("  resident before                %8ld kB\n", residentBefore);
    std::printf("  resident after them            %8ld kB\n", residentAfter);
    std::printf("  peak resident                  %8ld kB (goal <= %ld kB)%s\n", peak,
                kGoalResidentKb, peak <= kGoalResidentKb ? "" : " OVER");
    form.reset();
    return openMs <= kGoalStepMs && longestMs <= kGoalStepMs ? 0 : 1;
}
