#include "platform/ThreadCount.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Whether a task has begun to exit: the kernel flags it so (PF_EXITING in the
// flags field of its stat) before it wakes the thread that joins it, and
// lists it until it is gone, which on a busy machine may be well after the
// join has returned.
bool Exiting(const std::filesystem::path& task) {
    constexpr unsigned long kExiting = 0x4;
    std::ifstream file(task / "stat");
    std::string stat;
    std::getline(file, stat);
    // The name, in parentheses, may hold spaces and parentheses itself.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) {
        return true;  // gone while read
    }
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string skipped;
    // State, parent, group, session, terminal, its group: then the flags.
    for (int field = 0; field < 6; ++field) {
        fields >> skipped;
    }
    unsigned long flags = 0;
    return !(fields >> flags) || (flags & kExiting) != 0;
}

}  // namespace

int LiveThreadsOf(int pid) {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error),
         end;
         !error && task != end; task.increment(error)) {
        if (!Exiting(task->path())) {
            ++count;
        }
    }
    return error ? -1 : count;
}
