/*
 * Runs a step in a forked child under a file size limit and turns the child's wait status into one
 * number.
 */
#include "tests/foundation/FileSizeLimit_support.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int RunWithFileSizeLimit(long limit, bool kill, const std::function<int()>& step) {
    pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        struct rlimit small = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_FSIZE, &small);
        signal(SIGXFSZ, kill ? SIG_DFL : SIG_IGN);
        // _exit skips the exit handlers and stdio buffers inherited through fork, which would
        // otherwise run and be flushed a second time.
        _exit(step());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return -1;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) {
        return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
