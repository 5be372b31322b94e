#include "DemoPeers_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/integration/PeerServer.h"

namespace {

const std::string kPeers = std::string(ZEL_SOURCE_DIR) + "/tools/demo_peers.py";

}  // namespace

DemoPeers::DemoPeers() {
    std::string output;
    if (RunProgram({"/usr/bin/python3", kPeers, "start", server()}, output, 120) != 0) {
        error_ = "the demo server did not start: " + output;
        return;
    }
    started_ = true;
    if (!startContact()) {
        return;
    }
    if (RunProgram({"/usr/bin/python3", kPeers, "client", server(), home(),
                    std::string(ZEL_SOURCE_DIR) + "/assets/endpoints.txt"},
                   output, 60) != 0) {
        error_ = "the demo's user folder was not made: " + output;
        return;
    }
    std::istringstream lines(ReadFile(server() + "/demo.env"));
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            env_[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    ok_ = true;
}

DemoPeers::~DemoPeers() {
    stopContact();
    if (started_) {
        std::string output;
        RunProgram({"/usr/bin/python3", kPeers, "stop", server()}, output, 60);
    }
}

void DemoPeers::stopContact() {
    if (contact_ > 0) {
        kill(contact_, SIGTERM);
        int status = 0;
        waitpid(contact_, &status, 0);
        contact_ = 0;
    }
}

bool DemoPeers::resetAccount() {
    std::string output;
    if (!started_) {
        return false;
    }
    // The contact's roster is read at its login: it logs in again after.
    const bool wasOnline = contact_ > 0;
    stopContact();
    const bool reset =
        RunProgram({"/usr/bin/python3", kPeers, "account", server()}, output, 60) == 0;
    return (!wasOnline || startContact()) && reset;
}

std::vector<pid_t> DemoPeers::pids() const {
    std::vector<pid_t> running;
    const pid_t server =
        static_cast<pid_t>(std::atoi(ReadFile(this->server() + "/peer.pid").c_str()));
    for (pid_t pid : {server, contact_}) {
        if (pid > 0) {
            running.push_back(pid);
        }
    }
    return running;
}

bool DemoPeers::pokeContact() {
    return contact_ > 0 && kill(contact_, SIGUSR1) == 0;
}

std::string DemoPeers::value(const std::string& key) const {
    auto it = env_.find(key);
    return it == env_.end() ? std::string() : it->second;
}

// The contact runs until the end; it is online once it prints its "ready" line.
bool DemoPeers::startContact() {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, scratch_.file("contact.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    const std::string python = "/usr/bin/python3";
    const std::string verb = "contact";
    const std::string folder = server();
    char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(kPeers.c_str()),
                    const_cast<char*>(verb.c_str()), const_cast<char*>(folder.c_str()), nullptr};
    const int failed = posix_spawn(&contact_, python.c_str(), &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0) {
        contact_ = 0;
        error_ = "the demo contact did not start";
        return false;
    }
    for (int i = 0; i < 300; ++i) {
        if (contactLog().rfind("ready", 0) == 0 ||
            contactLog().find("\nready") != std::string::npos) {
            return true;
        }
        int status = 0;
        if (waitpid(contact_, &status, WNOHANG) == contact_) {
            contact_ = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    error_ = "the demo contact did not come online: " + contactLog();
    return false;
}
