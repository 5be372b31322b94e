#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calls/EngineMediaFactory.h"
#include "calls/VornixListener.h"
#include "foundation/ThreadIdentity.h"

class ZConnection;

// Stands for the main form: keeps every event with the thread it came on and
// every stanza the engine asked to send, answers OwnJid, and gives the
// connection a test chose. Only copies under its own lock, as the main form
// must, since the engine calls it under its locks.
class RecordingListener : public VornixListener {
  public:
    struct Event {
        std::string name;  // "IncomingCall", "ReleasedCall", ...
        std::string id;    // UTF-8
        std::string peer;  // UTF-8
        int reason = -1;
        int seconds = -1;
        ThreadId thread = 0;
    };
    struct Stanza {
        std::string to;       // UTF-8
        std::string payload;  // UTF-8
    };

    explicit RecordingListener(ZConnection* connection = nullptr,
                               std::string ownJid = "me@example.org/phone")
        : connection_(connection), ownJid_(std::move(ownJid)) {}

    std::vector<Event> events();
    std::vector<Stanza> stanzas();
    // Events of that name so far.
    std::vector<Event> named(const std::string& name);
    // Stanzas whose payload contains the text.
    std::vector<Stanza> containing(const std::string& text);
    // Waits (real time, bounded to 10 s) until an event of that name came.
    bool WaitFor(const std::string& name);

    ZConnection* Connection() override { return connection_; }

    void onVornixIncomingVideoCall(const String& id, const String& peer) override;
    void onVornixOutgoingVideoCall(const String& id, const String& peer) override;
    void onVornixVideoError(const String& id, int code, int detail) override;
    void onVornixAudioInputError(const String& id) override;
    void onVornixAudioOutputError(const String& id) override;
    void onVornixIncomingCall(const String& id, const String& peer) override;
    void onVornixOutgoingCall(const String& id, const String& peer) override;
    void onVornixIncomingAccepted(const String& id, const String& peer) override;
    void onVornixOutgoingAccepted(const String& id, const String& peer) override;
    void onVornixIncomingEstablished(const String& id, const String& peer) override;
    void onVornixOutgoingEstablished(const String& id, const String& peer) override;
    void onVornixReleasedCall(const String& id, const String& peer, int reason,
                              int seconds) override;
    void onVornixInterrupt(const String& id, const String& peer) override;
    void sendJingleIqResult(const String& iqId, const String& to) override;
    void sendJingleIqError(const String& iqId, const String& to, const String& condition) override;
    void sendJingleIq(const String& to, const String& payload) override;
    String jingleOwnJid() override;

  private:
    void Record(const char* name, const String& id, const String& peer, int reason = -1,
                int seconds = -1);

    ZConnection* connection_;
    std::string ownJid_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;    // guarded by mutex_
    std::vector<Stanza> stanzas_;  // guarded by mutex_
};

// Stands for the media path: chooses codecs as the engine does (or finds no
// video codec, when told to), makes idle media threads (or none, when told to
// fail) and counts the audio routing switches.
class FakeMediaFactory : public EngineMediaFactory {
  public:
    VornixVideoPayloadType* FindBestVideoCodec(VornixSession& session) override;
    std::unique_ptr<MediaThread> MakePlayer(VornixSession& session) override;
    std::unique_ptr<MediaThread> MakeRecorder(VornixSession& session) override;
    std::unique_ptr<MediaThread> MakeVideoPlayer(VornixSession& session) override;
    std::unique_ptr<MediaThread> MakeVideoRecorder(VornixSession& session) override;
    int RouteCallAudio(bool on) override;

    bool failMedia = false;
    bool failVideoCodec = false;
    int routedOn = 0;
    int routedOff = 0;

  private:
    std::unique_ptr<MediaThread> Make();
    std::mutex mutex_;
};

// The attributes of a "candidate" element: name, type,
// username, password, generation, address, port ("" when absent).
struct CandidateSeen {
    std::string name, type, username, password, generation, address, port;
};
// The candidates of every stanza, in order.
std::vector<CandidateSeen> CandidatesIn(const std::vector<RecordingListener::Stanza>& stanzas);
