#include "platform/ProgramThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>

namespace {

struct Book {
    std::mutex lock;
    uint64_t next = 0;                // lock
    std::map<uint64_t, pid_t> tasks;  // lock; by entry: the thread's task, 0 before it runs
};

// Never destroyed: a detached thread may leave the book while the process's
// static objects go.
Book& TheBook() {
    static Book* const book = new Book;
    return *book;
}

std::string TaskName(pid_t task) {
    if (task == 0) {
        return "starting";
    }
    std::ifstream file("/proc/self/task/" + std::to_string(task) + "/comm");
    std::string name;
    std::getline(file, name);
    return name.empty() ? "task " + std::to_string(task) : name;
}

}  // namespace

uint64_t ProgramThread::Enter() {
    Book& book = TheBook();
    std::lock_guard<std::mutex> hold(book.lock);
    const uint64_t entry = ++book.next;
    book.tasks.emplace(entry, 0);
    return entry;
}

void ProgramThread::Leave(uint64_t entry) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> hold(book.lock);
    book.tasks.erase(entry);
}

ProgramThread::Running::Running(uint64_t entry) : entry_(entry) {
    const auto task = static_cast<pid_t>(syscall(SYS_gettid));
    Book& book = TheBook();
    std::lock_guard<std::mutex> hold(book.lock);
    book.tasks[entry_] = task;
}

ProgramThread::Running::~Running() {
    Leave(entry_);
}

std::vector<std::string> RunningProgramThreads() {
    std::map<uint64_t, pid_t> tasks;
    {
        Book& book = TheBook();
        std::lock_guard<std::mutex> hold(book.lock);
        tasks = book.tasks;
    }
    std::vector<std::string> names;
    for (const auto& [entry, task] : tasks) {
        names.push_back(TaskName(task));
    }
    return names;
}
