#include "foundation/WorkerThread.h"

#include <chrono>
#include <thread>

// The function is handed to the thread itself, never read through this
// object, so the object may be deleted while the function runs.
WorkerThread::WorkerThread(std::function<void()> fn) : thread_(std::move(fn)) {}

WorkerThread::WorkerThread() : thread_([this] { run(); }) {}

void WorkerThread::sleep(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}
