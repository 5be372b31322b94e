#include "net/RemoteLog.h"

#include <cstdio>

#include "net/UDPSocket.h"

RemoteLog::RemoteLog(ZConnection* owner, int priority, const Buffer& tag, const Buffer& host,
                     const Buffer& port)
    : owner(owner), tag(tag), host(host), port(port), line(kLineSize), priority(priority) {}

RemoteLog::~RemoteLog() = default;

void RemoteLog::Open(ZConnection* newOwner) {
    if (newOwner != nullptr) {
        owner = newOwner;
    }
    // The new socket is made outside the lock (it may resolve a name); only
    // the swap happens under it, so no writer sends through a deleted socket.
    auto fresh = std::make_unique<UDPSocket>(owner, host, port);
    if (fresh->ready == 0) {
        fresh.reset();
    }
    std::unique_ptr<UDPSocket> old;
    {
        std::lock_guard<Mutex> hold(mutex);
        old = std::move(socket_);
        socket_ = std::move(fresh);
    }
}

void RemoteLog::Send() {
    if (socket_ == nullptr) {
        return;
    }
    int n = std::snprintf(reinterpret_cast<char*>(line.data), static_cast<size_t>(line.capacity),
                          "<%d> [%s] %s", priority, tag.c_str(), text);
    if (n < 0) {
        return;
    }
    line.length = n < line.capacity ? n : line.capacity - 1;
    socket_->Write(&line);
}

void RemoteLog::Write(const char* format, va_list args) {
    std::lock_guard<Mutex> hold(mutex);
    if (socket_ == nullptr) {
        return;  // dropped: no collector yet
    }
    std::vsnprintf(text, sizeof text, format, args);
    Send();
}

bool RemoteLog::HasSocket() {
    std::lock_guard<Mutex> hold(mutex);
    return socket_ != nullptr;
}
