#include "tests/xmpp/ContactPeer_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#ifndef ZEL_SOURCE_DIR
#define ZEL_SOURCE_DIR "."
#endif

ContactPeer::ContactPeer(const std::string& jid, const std::string& password, int port,
                         const std::string& caFile, int lifeSeconds) {
    StartScript({jid, password, std::to_string(port), caFile, std::to_string(lifeSeconds)});
}

ContactPeer::ContactPeer(Component, const std::string& jid, const std::string& secret, int port,
                         int lifeSeconds) {
    StartScript({"--component", jid, secret, std::to_string(port), std::to_string(lifeSeconds)});
}

ContactPeer::ContactPeer(Program, const std::vector<std::string>& argv) {
    Start(argv);
}

void ContactPeer::StartScript(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {
        "/usr/bin/python3", std::string(ZEL_SOURCE_DIR) + "/tests/integration/xmpp_contact.py"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Start(argv);
}

void ContactPeer::Start(const std::vector<std::string>& arguments) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    std::vector<const char*> argv;
    for (const std::string& a : arguments) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execv(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (pid_ < 0) {
        return;
    }
    reader_ = std::thread([this] { ReadLoop(); });
    std::string ready = WaitFor("ready\t", {}, 30000);
    if (!ready.empty()) {
        fullJid_ = ready.substr(6);
    }
}

ContactPeer::~ContactPeer() {
    if (toChild_ >= 0) {
        Command({"quit"});
        close(toChild_);
    }
    if (pid_ > 0) {
        // Up to 5 s to log out, then it is ended.
        int status = 0;
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            gone = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!gone) {
                usleep(50 * 1000);
            }
        }
        if (!gone) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    if (fromChild_ >= 0) {
        close(fromChild_);
    }
}

void ContactPeer::ReadLoop() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fromChild_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::lock_guard<std::mutex> hold(lock_);
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            changed_.notify_all();
        }
    }
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
    changed_.notify_all();
}

void ContactPeer::Command(const std::vector<std::string>& fields) {
    // One line per command: a field's own backslashes, line breaks and tabs
    // are written as \\, \n and \t, which the script turns back.
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        for (char c : fields[i]) {
            line += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
        }
    }
    line += "\n";
    if (toChild_ < 0) {
        return;
    }
    // A child that died would end the whole test through SIGPIPE, with no
    // word of which peer or why: the write fails instead, and the waits that
    // follow report the missing answer. SIGPIPE goes to the writing thread,
    // so it is blocked here and one it raised is taken before unblocking.
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    if (write(toChild_, line.data(), line.size()) < 0 && errno == EPIPE) {
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool ContactPeer::Matches(const std::string& line, const std::string& prefix,
                          const std::vector<std::string>& parts) const {
    if (line.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (const std::string& p : parts) {
        if (line.find(p) == std::string::npos) {
            return false;
        }
    }
    return true;
}

std::string ContactPeer::WaitFor(const std::string& prefix, const std::vector<std::string>& parts,
                                 int timeoutMs) {
    size_t mark = 0;
    return WaitAfter(mark, prefix, parts, timeoutMs);
}

std::string ContactPeer::WaitAfter(size_t& mark, const std::string& prefix,
                                   const std::vector<std::string>& parts, int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    std::string found;
    changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        for (size_t i = mark; i < lines_.size(); ++i) {
            if (Matches(lines_[i], prefix, parts)) {
                found = lines_[i];
                mark = i + 1;
                return true;
            }
        }
        return ended_;
    });
    return found;
}

std::string ContactPeer::WaitStanza(size_t& mark, const std::vector<std::string>& parts,
                                    int timeoutMs) {
    std::string line = WaitAfter(mark, "stanza\t", parts, timeoutMs);
    return line.empty() ? line : line.substr(7);
}

size_t ContactPeer::LineCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_.size();
}

std::string ContactPeer::Field(const std::string& line, int index) {
    size_t at = 0;
    for (int i = 0; i < index && at != std::string::npos; ++i) {
        at = line.find('\t', at);
        at = at == std::string::npos ? at : at + 1;
    }
    return at == std::string::npos ? std::string() : line.substr(at, line.find('\t', at) - at);
}

std::string ContactPeer::Attribute(const std::string& xml, const std::string& name) {
    for (const char* quote : {"='", "=\""}) {
        std::string head = " " + name + quote;
        size_t at = xml.find(head);
        if (at != std::string::npos) {
            at += head.size();
            return xml.substr(at, xml.find(quote[1], at) - at);
        }
    }
    return std::string();
}

bool ContactPeer::Has(const std::string& prefix, const std::vector<std::string>& parts) {
    return !WaitFor(prefix, parts, 0).empty();
}

void ContactPeer::ForgetLines() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string>().swap(lines_);
}

std::vector<std::string> ContactPeer::Lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
}

std::string ContactPeer::Ask(const std::string& tag, const std::string& type, const std::string& to,
                             const std::string& payload, int timeoutMs) {
    // The script gives up first and says so.
    Command({"iq", tag, type, to, payload, std::to_string(timeoutMs / 1000.0)});
    std::string line = WaitFor("iq\t" + tag + "\t", {}, timeoutMs + 1000);
    return line.empty() ? line : line.substr(4 + tag.size());
}
