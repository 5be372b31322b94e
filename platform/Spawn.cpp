#include "platform/Spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <system_error>

#include "platform/ProgramThread.h"

extern char** environ;

int SpawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    // Reaped by a thread of its own so that no zombie is left and the caller
    // never waits for the program.
    try {
        ProgramThread([pid] { waitpid(pid, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
        // Started all the same; it stays a zombie until we exit.
    }
    return 0;
}
