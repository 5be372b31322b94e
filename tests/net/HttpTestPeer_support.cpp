/*
 * Takes loopback connections one after another on a background thread, gathers a request until its
 * head and announced body are in, hands it to the test thread and sends the canned answer. Both
 * loops poll in short ticks, so the stop flag ends them soon. The destructor sets that flag, joins
 * the thread and then closes the listener; closing earlier would pull the descriptor from under a
 * running poll.
 */
#include "tests/net/HttpTestPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace {

constexpr int kTickMs = 50;

// Waits up to one tick for fd to become readable; false when it did not.
bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    // A hang-up or socket error also makes poll return a positive count, so the read that follows
    // gets to see it.
    return poll(&entry, 1, kTickMs) > 0;
}

// The length a request head announces for its body; 0 without one.
size_t BodyLength(const std::string& head) {
    size_t at = head.find("\r\nContent-Length:");
    if (at == std::string::npos) {
        at = head.find("\r\ncontent-length:");
    }
    // 17 is the length of "\r\nContent-Length:"; strtoul skips the blank after it and stops at the
    // first non-digit.
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

int ListenOnLoopback(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd, 8) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

HttpTestPeer::HttpTestPeer(std::string answer) : answer_(std::move(answer)) {
    listenFd_ = ListenOnLoopback(&port_);
    thread_ = std::thread([this] { Serve(); });
}

HttpTestPeer::~HttpTestPeer() {
    stop_.store(true);
    thread_.join();
    close(listenFd_);
}

bool HttpTestPeer::WaitForRequest(std::string* request) {
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate covers a request that arrived before this call; hasRequest_ stays set, so
    // later calls return at once.
    if (!received_.wait_for(hold, std::chrono::milliseconds(kHttpPeerWaitMs),
                            [this] { return hasRequest_; })) {
        return false;
    }
    *request = request_;
    return true;
}

void HttpTestPeer::Serve() {
    while (!stop_.load()) {
        if (!Readable(listenFd_)) {
            continue;
        }
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd >= 0) {
            Converse(fd);
            close(fd);
        }
    }
}

void HttpTestPeer::Converse(int fd) {
    std::string request;
    bool complete = false;
    char block[4096];
    while (!stop_.load()) {
        if (!Readable(fd)) {
            continue;
        }
        ssize_t count = read(fd, block, sizeof block);
        if (count <= 0) {
            return;  // the client left
        }
        // Bytes after the first complete request are dropped, but reading goes on to notice the
        // client leaving.
        if (complete) {
            continue;
        }
        request.append(block, static_cast<size_t>(count));
        size_t headEnd = request.find("\r\n\r\n");
        // With the head ending at 60 and a Content-Length of 5, 60 + 4 + 5 = 69 bytes are needed.
        if (headEnd == std::string::npos ||
            request.size() < headEnd + 4 + BodyLength(request.substr(0, headEnd))) {
            continue;
        }
        complete = true;
        {
            // Published before the answer goes out, so a client that has its answer finds the
            // request recorded.
            std::lock_guard<std::mutex> hold(lock_);
            request_ = request;
            hasRequest_ = true;
        }
        received_.notify_all();
        if (!answer_.empty()) {
            (void)!send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        }
    }
}
