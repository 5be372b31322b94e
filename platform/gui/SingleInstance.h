#pragma once

#include <functional>
#include <string>

#include "platform/ProgramThread.h"

// Keeps one running copy of the program per user. The first start holds a
// lock file and listens on a local socket beside it; a later start finds the
// lock taken, asks the first copy through the socket to come forward, and
// should then exit. The folder is $XDG_RUNTIME_DIR, else a private folder of
// the user's own under the temporary folder.
class SingleInstance {
  public:
    enum class Role {
        First,   // this process runs the program
        Second,  // another copy runs and was asked to come forward
        Failed,  // neither: the folder or the lock could not be used
    };

    // name: the lock and socket file stem; folder: empty for the default.
    // onActivate runs on the listening thread each time a later start asks;
    // it should hand the request to the UI thread (WindowBackend::requestActivate).
    SingleInstance(std::string name, std::function<void()> onActivate, std::string folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock or tells the holder; called once.
    Role start();
    // Why start() gave Failed, or why the running copy could not be told.
    const std::string& error() const { return error_; }

    // The folder used when none is given.
    static std::string defaultFolder();

  private:
    bool listen();
    bool tellFirst();
    void serve();

    std::string name_;
    std::function<void()> onActivate_;
    std::string folder_;
    std::string socketPath_;
    std::string error_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    ProgramThread server_;
};
