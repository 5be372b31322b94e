/*
 * Keeps what a call session reports, so that a test can wait for it or look it up later, and
 * replaces the session's media threads with idle ones. Call events and IQ answers go through
 * Record into one list, outgoing jingle payloads into a second, and one mutex guards both.
 * CandidatesIn then reads the candidate elements out of the stanzas a test took from the second
 * list.
 */
#include "tests/calls/CallDoubles.h"

#include <chrono>
#include <regex>

#include "calls/VornixPayloadType.h"
#include "calls/VornixSession.h"

namespace {

std::string Utf8(const String& text) {
    return text.toUtf8Bytes();
}

// The space before the name keeps "name" from matching inside "username='u'". Only single-quoted
// values are found; a missing attribute and an empty one both give an empty string.
std::string AttributeOf(const std::string& element, const std::string& name) {
    std::smatch found;
    std::regex pattern(" " + name + "='([^']*)'");
    return std::regex_search(element, found, pattern) ? found[1].str() : "";
}

}  // namespace

// Runs on the thread that made the callback, so ThreadIdentity::current() stores that thread with
// the event.
void RecordingListener::Record(const char* name, const String& id, const String& peer, int reason,
                               int seconds) {
    std::lock_guard<std::mutex> hold(mutex_);
    events_.push_back({name, Utf8(id), Utf8(peer), reason, seconds, ThreadIdentity::current()});
    changed_.notify_all();
}

std::vector<RecordingListener::Event> RecordingListener::events() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
}

std::vector<RecordingListener::Stanza> RecordingListener::stanzas() {
    std::lock_guard<std::mutex> hold(mutex_);
    return stanzas_;
}

// Filters the copy that events() returns. It must not hold mutex_ itself, since events() locks it
// and a std::mutex can't be locked twice by one thread.
std::vector<RecordingListener::Event> RecordingListener::named(const std::string& name) {
    std::vector<Event> out;
    for (const Event& e : events()) {
        if (e.name == name) {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<RecordingListener::Stanza> RecordingListener::containing(const std::string& text) {
    std::vector<Stanza> out;
    for (const Stanza& s : stanzas()) {
        if (s.payload.find(text) != std::string::npos) {
            out.push_back(s);
        }
    }
    return out;
}

// Looks through the events from the start, so one recorded before the call counts at once. Returns
// false when none of that name has come within 10 seconds.
bool RecordingListener::WaitFor(const std::string& name) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] {
        // Reads events_ directly because the wait holds mutex_ whenever it runs this check;
        // events() would lock it again.
        for (const Event& e : events_) {
            if (e.name == name) {
                return true;
            }
        }
        return false;
    });
}

void RecordingListener::onVornixIncomingVideoCall(const String& id, const String& peer) {
    Record("IncomingVideoCall", id, peer);
}
void RecordingListener::onVornixOutgoingVideoCall(const String& id, const String& peer) {
    Record("OutgoingVideoCall", id, peer);
}
// The code lands in the event's reason and the detail in its seconds, and the peer stays empty.
void RecordingListener::onVornixVideoError(const String& id, int code, int detail) {
    Record("VideoError", id, String(), code, detail);
}
void RecordingListener::onVornixAudioInputError(const String& id) {
    Record("AudioInputError", id, String());
}
void RecordingListener::onVornixAudioOutputError(const String& id) {
    Record("AudioOutputError", id, String());
}
void RecordingListener::onVornixIncomingCall(const String& id, const String& peer) {
    Record("IncomingCall", id, peer);
}
void RecordingListener::onVornixOutgoingCall(const String& id, const String& peer) {
    Record("OutgoingCall", id, peer);
}
void RecordingListener::onVornixIncomingAccepted(const String& id, const String& peer) {
    Record("IncomingAccepted", id, peer);
}
void RecordingListener::onVornixOutgoingAccepted(const String& id, const String& peer) {
    Record("OutgoingAccepted", id, peer);
}
void RecordingListener::onVornixIncomingEstablished(const String& id, const String& peer) {
    Record("IncomingEstablished", id, peer);
}
void RecordingListener::onVornixOutgoingEstablished(const String& id, const String& peer) {
    Record("OutgoingEstablished", id, peer);
}
void RecordingListener::onVornixReleasedCall(const String& id, const String& peer, int reason,
                                             int seconds) {
    Record("ReleasedCall", id, peer, reason, seconds);
}
void RecordingListener::onVornixInterrupt(const String& id, const String& peer) {
    Record("Interrupt", id, peer);
}
void RecordingListener::sendJingleIqResult(const String& iqId, const String& to) {
    Record("IqResult", iqId, to);
}
// The condition becomes part of the event's name: "bad-request" is found by named() or WaitFor()
// only as "IqError:bad-request".
void RecordingListener::sendJingleIqError(const String& iqId, const String& to,
                                          const String& condition) {
    Record(("IqError:" + condition.toUtf8Bytes()).c_str(), iqId, to);
}
// Goes to stanzas_ and not to events_, so WaitFor wakes but can't find it; look for it with
// containing().
void RecordingListener::sendJingleIq(const String& to, const String& payload) {
    std::lock_guard<std::mutex> hold(mutex_);
    stanzas_.push_back({Utf8(to), Utf8(payload)});
    changed_.notify_all();
}
String RecordingListener::jingleOwnJid() {
    return String::fromUtf8Bytes(ownJid_);
}

namespace {
// Adds nothing to MediaThread, so a session gets a thread object that does no media work of its
// own.
class IdleMediaThread : public MediaThread {};
}  // namespace

VornixVideoPayloadType* FakeMediaFactory::FindBestVideoCodec(VornixSession& session) {
    return failVideoCodec ? nullptr : EngineMediaFactory::FindBestVideoCodec(session);
}

// The one place where failMedia acts: audio and video, player and recorder, all get null while it
// is set.
std::unique_ptr<MediaThread> FakeMediaFactory::Make() {
    return failMedia ? nullptr : std::make_unique<IdleMediaThread>();
}

std::unique_ptr<MediaThread> FakeMediaFactory::MakePlayer(VornixSession&) {
    return Make();
}
std::unique_ptr<MediaThread> FakeMediaFactory::MakeRecorder(VornixSession&) {
    return Make();
}
std::unique_ptr<MediaThread> FakeMediaFactory::MakeVideoPlayer(VornixSession&) {
    return Make();
}
std::unique_ptr<MediaThread> FakeMediaFactory::MakeVideoRecorder(VornixSession&) {
    return Make();
}

int FakeMediaFactory::RouteCallAudio(bool on) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The conditional picks the counter itself, so one call raises exactly one of the two.
    ++(on ? routedOn : routedOff);
    return 0;
}

std::vector<CandidateSeen> CandidatesIn(const std::vector<RecordingListener::Stanza>& stanzas) {
    std::vector<CandidateSeen> out;
    // The space after "candidate" keeps longer tag names out, and the match ends at the first '>'.
    // Results keep the order of the stanzas and of the elements within them, repeats included.
    std::regex element("<(ses:)?candidate [^>]*>");
    for (const auto& s : stanzas) {
        for (auto it = std::sregex_iterator(s.payload.begin(), s.payload.end(), element);
             it != std::sregex_iterator(); ++it) {
            std::string e = it->str();
            out.push_back({AttributeOf(e, "name"), AttributeOf(e, "type"),
                           AttributeOf(e, "username"), AttributeOf(e, "password"),
                           AttributeOf(e, "generation"), AttributeOf(e, "address"),
                           AttributeOf(e, "port")});
        }
    }
    return out;
}
