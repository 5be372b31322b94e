#pragma once

#include <source_location>

// The window's thread. The main window names it when it starts, and every
// operation whose header says it belongs to the GUI thread checks its caller
// with AssertGuiThread, so in debug builds a call from a connection, transfer
// or worker thread stops the program at the call instead of racing with the
// window. Any thread.
class GuiThread {
  public:
    // The calling thread becomes the GUI thread.
    static void record();
    // No thread is the GUI thread until the next record (the window is gone).
    static void forget();
    // True on the recorded thread, and on every thread while none is
    // recorded (widgets driven by a test without a window).
    static bool isCurrent();
    // Tells where the call came from and aborts.
    [[noreturn]] static void calledFromElsewhere(const std::source_location& where);
};

// Debug builds: stops the program when called off the GUI thread, naming the
// caller. Release builds: nothing.
inline void AssertGuiThread(std::source_location where = std::source_location::current()) {
#ifndef NDEBUG
    if (!GuiThread::isCurrent()) {
        GuiThread::calledFromElsewhere(where);
    }
#else
    (void)where;
#endif
}
