#include "foundation/GuiThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "foundation/ThreadIdentity.h"

namespace {

// 0: none recorded (thread numbers start at 1).
std::atomic<ThreadId> guiThread{0};

}  // namespace

void GuiThread::record() {
    guiThread.store(ThreadIdentity::current());
}

void GuiThread::forget() {
    guiThread.store(0);
}

bool GuiThread::isCurrent() {
    ThreadId recorded = guiThread.load();
    return recorded == 0 || recorded == ThreadIdentity::current();
}

void GuiThread::calledFromElsewhere(const char* file, int line, const char* function) {
    std::fprintf(stderr, "%s:%d %s() called off the GUI thread\n", file, line, function);
    std::abort();
}
