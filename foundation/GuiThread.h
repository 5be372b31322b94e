#pragma once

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
    [[noreturn]] static void calledFromElsewhere(const char* file, int line, const char* function);
};

// Debug builds: stops the program when called off the GUI thread, naming the
// caller (the defaults take the caller's place). Release builds: nothing.
inline void AssertGuiThread(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                            const char* function = __builtin_FUNCTION()) {
#ifndef NDEBUG
    if (!GuiThread::isCurrent()) {
        GuiThread::calledFromElsewhere(file, line, function);
    }
#else
    (void)file;
    (void)line;
    (void)function;
#endif
}
