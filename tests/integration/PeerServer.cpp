#include "tests/integration/PeerServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

int RunProgram(const std::vector<std::string>& argv, std::string& output, int timeoutSeconds) {
    output.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool timedOut = false;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (timedOut) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (timedOut || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

PeerServer::PeerServer(const std::string& kind) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zel-peer-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a temporary folder";
        return;
    }
    dir_ = pattern;
    std::string out;
    int rc = RunProgram({"/usr/bin/python3", ZEL_PEERS_SCRIPT, "start", kind, dir_}, out, 120);
    if (rc != 0) {
        error_ = kind + " did not start: " + out;
        return;
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) {
            values_[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    ok_ = true;
}

PeerServer::~PeerServer() {
    if (dir_.empty()) {
        return;
    }
    std::string out;
    RunProgram({"/usr/bin/python3", ZEL_PEERS_SCRIPT, "stop", dir_}, out, 30);
    // ZEL_PEER_DEBUG keeps the server's logs for a look after the test.
    const char* debug = std::getenv("ZEL_PEER_DEBUG");
    if (debug != nullptr && *debug != '\0' && std::string(debug) != "0") {
        std::fprintf(stderr, "PeerServer: logs kept in %s\n", dir_.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> PeerServer::AddContacts(const std::string& user, std::string* why) const {
    std::string out;
    if (RunProgram({"/usr/bin/python3", ZEL_PEERS_SCRIPT, "contacts", dir_, user}, out, 60) != 0) {
        *why = out;
        return {};
    }
    std::vector<std::string> contacts;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("contact=", 0) == 0) {
            contacts.push_back(line.substr(8));
        }
    }
    return contacts;
}

bool PeerServer::Restart(std::string* why) const {
    std::string out;
    if (RunProgram({"/usr/bin/python3", ZEL_PEERS_SCRIPT, "restart", dir_}, out, 120) != 0) {
        *why = out;
        return false;
    }
    return true;
}

std::string PeerServer::value(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

int PeerServer::port(const std::string& key) const {
    return std::atoi(value(key).c_str());
}
