#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "foundation/Files.h"
#include "foundation/Mutex.h"
#include "foundation/PeerText.h"
#include "foundation/String.h"
#include "foundation/ThreadIdentity.h"
#include "foundation/XmlView.h"
#include "net/Socks5Socket.h"

struct RosterItemInfo;

// Follows a file transfer: told after the state, the byte count or the file
// name changed, and after the task was closed. Called on whichever thread
// made the change (the GUI, the connection or a transfer thread), so a
// listener only records that something happened. No lock of the task is held
// during the call: a listener may ask the task anything, change it, or remove
// itself.
class FileTaskListener {
  public:
    virtual ~FileTaskListener() = default;
    virtual void Changed() = 0;
    virtual void Closed() = 0;
};

// One file transfer between the user and one contact, in either direction:
// its ids (stream id, and the id of the latest request sent for it, by which
// replies are matched), the file's names and size, the stream methods the
// peer offered, progress and state, and the resources of the running
// transfer (the local file, the SOCKS5 connection and its chunk buffer).
//
// Threads: every operation may run on any thread; one lock guards the
// fields. Resources are handed out shared, so Close on one thread never
// pulls a file or socket from under a transfer loop on another: Close aborts
// the socket and drops the task's hold, and the loop's copy goes when the
// loop ends. RemoveListener returns only when no call to that listener is
// still running on another thread, so a listener may be destroyed right after
// (and so a listener's call must not wait for a thread that removes it).
class FileTask {
  public:
    static constexpr int Send = 1;
    static constexpr int Receive = 2;

    static constexpr int StateOffered = 1;
    static constexpr int StateDeclined = 2;
    static constexpr int StateRunning = 3;
    static constexpr int StateDone = 4;
    static constexpr int StateFailed = 5;
    static constexpr int StateCancelled = 6;
    static constexpr int StateTimedOut = 7;

    static constexpr int MethodIbb = 0;
    static constexpr int MethodSocks5 = 1;
    static constexpr int ChunkSize = 2048;

    // A file the peer offers: the request id is the offer's id, which the
    // answers to the offer reuse. The file name is the one it will be saved
    // under (LocalFileNameFor), which is what the user is shown.
    FileTask(const String& sid, RosterItemInfo* peer, const String& fileName, int64_t size,
             const String& requestId);
    // A file the user sends: the size is the local file's (-1 when it cannot
    // be opened) and the request id a new one.
    FileTask(const String& sid, RosterItemInfo* peer, const String& localPath,
             const String& fileName);
    ~FileTask();
    FileTask(const FileTask&) = delete;
    FileTask& operator=(const FileTask&) = delete;

    int Direction() const { return direction_; }
    int State();
    int64_t Transferred();
    int64_t Size() const { return size_; }
    String Sid() const { return sid_; }
    RosterItemInfo* Peer() const { return peer_; }
    String FileName();
    String Path();
    void SetPath(const String& path);
    String RequestId();
    String Description();
    // The description as a screen shows it: the sender's words, gated.
    PeerText ShownDescription();
    void SetDescription(const String& description);
    bool FastMode();
    void SetFastMode(bool fast);
    // The full JID every stanza of the transfer goes to and the only one
    // whose stanzas may act on it (set before the task is shared).
    String PeerJid();
    void SetPeerJid(const String& jid);

    // The name a received file gets on disk: the last component of the
    // offered name made safe and shortened to what a file system takes,
    // keeping its extension; "" when that is "", "." or "..".
    static String LocalFileNameFor(const String& offered);
    // Accepting: the local path becomes folder + the local file name. 0, or
    // -1 (path unchanged) when the offered name gives no usable local name.
    int SetSaveFolder(const String& folder);
    // As SetSaveFolder, but an existing file is never reused: the first free
    // name of "name", "name_2", "name_3", ... (before the extension) is
    // created empty at once, so a second offer cannot take it too, and
    // becomes the task's file name (the one shown and checked from then on). 0, or -1 (nothing
    // changed) when there is no usable name or the folder cannot take the file.
    int ReserveTarget(const String& folder);

    // Index MethodIbb or MethodSocks5; any other index is ignored (0).
    void SetMethod(int index);
    int HasMethod(int index);
    // The next in-band packet's sequence number: 0, 1, 2, ...
    int32_t NextSequence();

    // Each stores the value and then calls Changed on every listener. A
    // task keeps the first end it reaches (declined, done, failed, cancelled
    // or timed out): SetState after it changes nothing and tells no one, as
    // the lock decides between two threads ending it at once. So the peer's
    // error answer to the close a cancel sent, or a loop stopping on the
    // socket the cancel closed, never turns the user's cancel into a
    // failure, and an answer that arrives after a cancel never restarts it.
    void SetState(int state);
    void SetTransferred(int64_t bytes);
    // Adds to the byte count and tells the listeners; the new count.
    int64_t AddTransferred(int64_t bytes);
    void SetFileName(const String& name);

    void AddListener(FileTaskListener* listener);
    void RemoveListener(FileTaskListener* listener);
    void NotifyListeners();

    // "ftask-" and eight random letters and digits, stored as the request id.
    String NewRequestId();

    // Open the local file for reading (an existing file) or writing (created
    // or emptied): 0 or -1. The file stays attached on failure until Close.
    int OpenSource();
    int OpenTarget();
    // Connects a new SOCKS5 bytestream through host:port for the stream of
    // sid between the two JIDs, with a fresh chunk buffer: 0, -1 on a
    // connection failure, -2 when the proxy refused. Any earlier bytestream
    // is aborted and let go first.
    int OpenBytestream(const String& host, const String& port, const String& sid,
                       const String& initiator, const String& target);

    std::shared_ptr<FileReader> Reader();
    std::shared_ptr<FileWriter> Writer();
    std::shared_ptr<Socks5Socket> Bytestream();
    std::shared_ptr<std::vector<uint8_t>> StreamBuffer();

    // Lets go of every resource, then calls Closed on every listener. Changes
    // nothing else (the caller sets the final state first); may be called
    // again, and tells the listeners again.
    void Close();

    // The state a peer's error answer ends the task in: declined for a
    // "forbidden" condition or the text "Declined", timed out for
    // "remote-server-timeout", failed otherwise.
    static int StateForPeerError(XmlView error);

  private:
    template <typename T>
    T Locked(const T& field) {
        std::lock_guard<Mutex> lock(mutex_);
        return field;
    }
    template <typename T, typename V>
    void Store(T& field, const V& value) {
        std::lock_guard<Mutex> lock(mutex_);
        field = value;
    }
    // Calls one operation on each listener registered, with no lock held.
    void CallListeners(void (FileTaskListener::*operation)());

    Mutex mutex_;  // guards every field below but the constants
    std::set<FileTaskListener*> listeners_;
    // The listener calls in progress and their threads; RemoveListener waits
    // on callEnded_ until none of its listener runs on another thread.
    std::vector<std::pair<FileTaskListener*, ThreadId>> runningCalls_;
    std::condition_variable_any callEnded_;
    std::shared_ptr<FileReader> reader_;
    std::shared_ptr<FileWriter> writer_;
    RosterItemInfo* const peer_;  // not owned
    std::shared_ptr<Socks5Socket> bytestream_;
    const String sid_;
    String fileName_;
    String path_;
    String requestId_;
    const int64_t size_;
    String peerJid_;
    int32_t sequence_ = 0;
    const int direction_;
    int state_ = StateOffered;
    int64_t transferred_ = 0;
    bool methods_[2] = {false, false};
    std::shared_ptr<std::vector<uint8_t>> streamBuffer_;
    bool fastMode_ = false;
    String description_;
};
