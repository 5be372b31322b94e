// The program with a thread of its own left running at its end, for the
// smoke run's thread check to find: ZEL_LEAVE_THREAD=engine leaves a call
// engine's thread, which names itself (a vibrator), =unnamed a worker that
// keeps the name it was born with. Either is started before the program's
// run and never stopped; the process's end takes it.
#include <cstdlib>
#include <memory>
#include <string>

#include "calls/Vibrator.h"
#include "foundation/WorkerThread.h"
#include "tools/ClientMain.h"

int main(int argc, char** argv) {
    const char* leave = std::getenv("ZEL_LEAVE_THREAD");
    const std::string kind = leave != nullptr ? leave : "";
    std::unique_ptr<Vibrator> engine;
    std::unique_ptr<WorkerThread> unnamed;
    if (kind == "engine") {
        engine = std::make_unique<Vibrator>();
        engine->StartMilliseconds(100, 1);
    } else if (kind == "unnamed") {
        unnamed = std::make_unique<WorkerThread>([] {
            for (;;) {
                WorkerThread::sleep(1000);
            }
        });
        unnamed->start();
    }
    const int code = ClientMain(argc, argv);
    // Out without the objects' ends: the vibrator's would wait for its
    // thread, and the worker's never ends.
    std::_Exit(code);
}
