#include "calls/SessionReader.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "calls/CodecChoice.h"
#include "calls/EndReason.h"
#include "calls/MediaFactory.h"
#include "calls/SessionTexts.h"
#include "calls/VornixListener.h"
#include "calls/VornixManager.h"
#include "calls/VornixSession.h"
#include "foundation/String.h"
#include "foundation/XmlView.h"

namespace {

using Text = std::unique_ptr<Buffer>;

constexpr char kSessionNs[] = "http://www.google.com/session";
constexpr char kPhoneNs[] = "http://www.google.com/session/phone";
constexpr char kVideoNs[] = "http://www.google.com/session/video";
// A transport-info's transport may come in the peer-to-peer transport's own
// namespace as well as in the session's.
constexpr char kTransportNs[] = "http://www.google.com/transport/p2p";

const char* OrNull(const Text& text) {
    return text != nullptr ? text->c_str() : "NULL";
}

bool Is(const String& text, const char* word) {
    return text == String(word);
}

// The attribute's value as engine text; null when the element has none.
Text AttributeOf(XmlView& element, const char* name) {
    if (!element.HasAttribute(name)) {
        return nullptr;
    }
    return std::make_unique<Buffer>(StringToEngineText(element.Attribute(name)));
}

// The description of an initiate or accept: phone (audio) or video.
struct Description {
    XmlView element;
    bool video = false;
};

Description FindDescription(const XmlView& root) {
    for (const char* ns : {kPhoneNs, kVideoNs}) {
        XmlView found = XmlChildren(root).Find("description", ns);
        if (!found.IsEmpty()) {
            return {found, ns == kVideoNs};
        }
    }
    return {};
}

void AddPayload(VornixSession& session, XmlView& child) {
    Text id = AttributeOf(child, "id");
    Text name = AttributeOf(child, "name");
    Text bitrate = AttributeOf(child, "bitrate");
    Text clockrate = AttributeOf(child, "clockrate");
    EngineLog(session.listener, "OnSession() payload id=%s name=%s bitrate=%s clockrate=%s\n",
              OrNull(id), OrNull(name), OrNull(bitrate), OrNull(clockrate));
    auto payload =
        std::make_unique<VornixPayloadType>(id.get(), name.get(), bitrate.get(), clockrate.get());
    if (!session.audioPayloads.Add(payload)) {
        EngineLog(session.listener, "OnSession() payload dropped: ten already\n");
    }
}

void AddVideoPayload(VornixSession& session, XmlView& child) {
    Text attributes[5];
    const char* names[5] = {"id", "name", "width", "height", "framerate"};
    Buffer values[5];
    for (int i = 0; i < 5; ++i) {
        attributes[i] = AttributeOf(child, names[i]);
        if (attributes[i] != nullptr) {
            values[i] = *attributes[i];
        }
    }
    EngineLog(session.listener, "OnSession() video payload id=%s name=%s %sx%s@%s\n",
              OrNull(attributes[0]), OrNull(attributes[1]), OrNull(attributes[2]),
              OrNull(attributes[3]), OrNull(attributes[4]));
    auto payload = std::make_unique<VornixVideoPayloadType>(values[0], values[1], values[2],
                                                            values[3], values[4]);
    if (!session.videoPayloads.Add(payload)) {
        EngineLog(session.listener, "OnSession() video payload dropped: ten already\n");
    }
}

// Fills the session's payload lists from the description (the caller holds
// the session's mutex): its phone payload types give audio payloads, and a
// video description's video payload types video payloads.
void ReadPayloads(VornixSession& session, const Description& description) {
    XmlChildren children(description.element);
    XmlView child;
    String local;
    String ns;
    while (children.Next(child, local, ns)) {
        if (!Is(local, "payload-type")) {
            continue;
        }
        if (Is(ns, kPhoneNs)) {
            AddPayload(session, child);
        } else if (description.video && Is(ns, kVideoNs)) {
            AddVideoPayload(session, child);
        }
    }
}

// Orders two JIDs the same way on both sides of a call: ignoring ASCII case
// first, then byte by byte, so only equal texts tie.
int CompareJids(const Buffer& a, const Buffer& b) {
    for (const char *x = a.c_str(), *y = b.c_str();; ++x, ++y) {
        int cx = std::tolower(static_cast<unsigned char>(*x));
        int cy = std::tolower(static_cast<unsigned char>(*y));
        if (cx != cy || cx == 0) {
            return cx != cy ? cx - cy : std::strcmp(a.c_str(), b.c_str());
        }
    }
}

class Reader {
  public:
    Reader(VornixManager& manager, const Buffer& id, const Buffer& iqId, const Buffer& from)
        : manager_(manager), listener_(manager.listener()), id_(id), iqId_(iqId), from_(from) {}

    void Initiate(XmlView& root);
    void Accept(VornixSession& session, XmlView& root);
    void Candidates(VornixSession& session, XmlView& root, bool transportInfo);
    void Acknowledge() { listener_->SendIqResult(iqId_, from_); }
    // The error that answers an iq set taken no further.
    void Refuse(const char* condition) { listener_->SendIqError(iqId_, from_, condition); }

  private:
    // Refuses an initiate with a busy line: acknowledged, then answered with
    // a terminate, so the caller's call ends at once.
    void Busy(const Buffer& initiator, int video, const char* why);
    void ReadCandidate(VornixSession& session, XmlView& element);

    VornixManager& manager_;
    VornixListener* const listener_;
    const Buffer& id_;
    const Buffer& iqId_;
    const Buffer& from_;
};

void Reader::Initiate(XmlView& root) {
    Text initiator = AttributeOf(root, "initiator");
    // Replies go to the initiator; one that is not the sender would have us
    // call someone who never asked.
    if (initiator == nullptr || !EqualsNoCase(initiator->c_str(), from_.c_str())) {
        EngineLog(listener_, "OnSession() initiator %s is not the sender! Skipped!\n",
                  OrNull(initiator));
        Refuse("bad-request");
        return;
    }
    Description description = FindDescription(root);
    if (description.element.IsEmpty()) {
        EngineLog(listener_, "OnSession() initiate without description\n");
        Refuse("bad-request");
        return;
    }
    int video = description.video ? 1 : 0;
    // One ringing or running call per calling account: more would let one
    // caller fill the table (and take a relay allocation each).
    if (manager_.FindLiveIncomingFrom(from_) != nullptr) {
        Busy(*initiator, video, "already has a call here");
        return;
    }
    // Crossing calls: this side calls the same account, unanswered yet.
    // Both sides keep the call whose initiator comes first (CompareJids),
    // so each ends up with the same one session.
    if (VornixSession* mine = manager_.FindUnansweredCallTo(from_)) {
        if (CompareJids(mine->initiator, *initiator) < 0) {
            Busy(*initiator, video, "crosses our own call");
            return;
        }
        EngineLog(listener_, "OnSession() %s crosses our call %s, which ends\n", id_.c_str(),
                  mine->sessionId.c_str());
        mine->Terminate(EndedByLocalUser, false);
    }
    if (manager_.IsFull()) {
        Busy(*initiator, video, "finds no free session slot");
        return;
    }
    // Only the sockets are made here; the call is offered once the
    // session's own thread has gathered its candidates.
    auto session = std::make_unique<VornixSession>(listener_, id_, *initiator, from_, video);
    if (session->state == VornixSession::Terminated) {
        EngineLog(listener_, "OnSession() no usable RTP socket for %s\n", id_.c_str());
        session.reset();
        Acknowledge();
        return;
    }
    {
        std::lock_guard<Mutex> hold(session->mutex);
        ReadPayloads(*session, description);
    }
    // A call that could carry no sound, or sound one side cannot decode, is
    // refused before the user is rung.
    if (FindSharedCodec(*session) == nullptr) {
        EngineLog(listener_, "OnSession() %s offers no codec we decode: rejected\n", id_.c_str());
        session.reset();
        Acknowledge();
        listener_->SendSessionIq(from_, Buffer(RejectText(video != 0, id_, *initiator).c_str()));
        return;
    }
    if (!manager_.AddSession(session.get())) {
        Busy(*initiator, video, "finds no free session slot");
        return;
    }
    VornixSession* offered = session.release();
    Acknowledge();
    offered->Announce(std::string());
}

void Reader::Busy(const Buffer& initiator, int video, const char* why) {
    EngineLog(listener_, "OnSession() %s from %s %s: busy\n", id_.c_str(), from_.c_str(), why);
    Acknowledge();
    listener_->SendSessionIq(from_, Buffer(TerminateText(video != 0, id_, initiator).c_str()));
}

void Reader::Accept(VornixSession& session, XmlView& root) {
    int state = session.state;
    if (state != VornixSession::OutgoingCalling) {
        EngineLog(listener_, "OnSession() accept in state %d ignored\n", state);
        Refuse("unexpected-request");
        return;
    }
    Description description = FindDescription(root);
    if (description.element.IsEmpty()) {
        EngineLog(listener_, "OnSession() accept without description\n");
        Refuse("bad-request");
        return;
    }
    {
        // The no-answer time-out ends the call on the session's thread under
        // this mutex: the state is tested again here, or an accept landing
        // after it would bring the ended call back.
        std::lock_guard<Mutex> hold(session.mutex);
        state = session.state;
        if (state != VornixSession::OutgoingCalling) {
            EngineLog(listener_, "OnSession() accept in state %d ignored\n", state);
            Refuse("unexpected-request");
            return;
        }
        ReadPayloads(session, description);
        session.state = VornixSession::OutgoingAccepted;
        uint32_t now = TheEngineClock().NowUs();
        session.last_rtp_received = now;
        session.videoLastReceived = now;
    }
    Acknowledge();
    listener_->OutgoingAccepted(id_, from_);
    if (description.video) {
        MediaFactory* factory = TheMediaFactory();
        if (factory == nullptr || factory->FindBestVideoCodec(session) == nullptr) {
            EngineLog(listener_, "No compatible video codecs found!\n");
            session.Terminate(EndedByNoCompatibleVideoCodecs, false);
            return;
        }
    }
    if (StartMediaStreams(session) == 0) {
        EngineLog(listener_, "Cannot start RTP!\n");
        session.Terminate(EndedByCannotStartRTP, false);
    }
}

void Reader::ReadCandidate(VornixSession& session, XmlView& element) {
    static const char* const kNames[] = {"name",       "network",  "type",     "protocol",
                                         "preference", "username", "password", "generation",
                                         "address",    "port"};
    Text values[10];
    for (int i = 0; i < 10; ++i) {
        values[i] = AttributeOf(element, kNames[i]);
        if (values[i] == nullptr) {
            EngineLog(listener_, "OnSession() candidate without %s skipped\n", kNames[i]);
            return;
        }
    }
    const Buffer& name = *values[0];
    const Buffer& network = *values[1];
    const Buffer& type = *values[2];
    const Buffer& protocol = *values[3];
    const Buffer& preference = *values[4];
    const Buffer& username = *values[5];
    const Buffer& password = *values[6];
    const Buffer& generation = *values[7];
    const Buffer& address = *values[8];
    const Buffer& port = *values[9];
    EngineLog(listener_, "OnSession() candidate %s %s: %s %s %s generation %s %s:%s\n", id_.c_str(),
              name.c_str(), type.c_str(), protocol.c_str(), preference.c_str(), generation.c_str(),
              address.c_str(), port.c_str());
    if (!EqualsNoCase(protocol.c_str(), "udp")) {
        EngineLog(listener_, "OnSession() candidate not udp, skipped\n");
        return;
    }
    bool audio = EqualsNoCase(name.c_str(), "rtp");
    if (!audio && !EqualsNoCase(name.c_str(), "video_rtp")) {
        return;
    }
    std::lock_guard<Mutex> hold(session.mutex);
    bool known = audio ? FindRemoteCandidate(session, username.c_str()) != nullptr
                       : FindRemoteVideoCandidate(session, username.c_str(), address.c_str(),
                                                  port.c_str()) != nullptr;
    if (known) {
        EngineLog(listener_, "OnSession() candidate known\n");
        return;
    }
    auto candidate =
        std::make_unique<VornixCandidate>(&protocol, &preference, &username, &password, &type,
                                          &network, &generation, &address, &port);
    bool added = audio ? AddRemoteCandidate(session, candidate)
                       : AddRemoteVideoCandidate(session, candidate);
    EngineLog(listener_, added ? "OnSession() candidate new\n"
                               : "OnSession() candidate dropped: five already\n");
}

void Reader::Candidates(VornixSession& session, XmlView& root, bool transportInfo) {
    XmlView parent = root;
    const char* ns = kSessionNs;
    if (transportInfo) {
        for (const char* transportNs : {kSessionNs, kTransportNs}) {
            parent = XmlChildren(root).Find("transport", transportNs);
            if (!parent.IsEmpty()) {
                ns = transportNs;
                break;
            }
        }
        if (parent.IsEmpty()) {
            EngineLog(listener_, "OnSession() transport-info without transport\n");
            Refuse("bad-request");
            return;
        }
    }
    XmlChildren children(parent);
    XmlView child;
    String local;
    String in;
    while (children.Next(child, local, in)) {
        if (Is(local, "candidate") && Is(in, ns)) {
            ReadCandidate(session, child);
        }
    }
    Acknowledge();
}

}  // namespace

void OnSession(VornixManager& manager, const Buffer& text, const Buffer& iqId, const Buffer& from,
               const Buffer& to) {
    VornixListener* listener = manager.listener();
    std::lock_guard<Mutex> hold(manager.lock);
    if (text.length == 0) {
        EngineLog(listener, "OnSession() no text\n");
        return;
    }
    const String element = EngineTextToString(text);
    XmlView root;
    root.Init(element.c_str(), 0, element.length());
    Text type = AttributeOf(root, "type");
    Text id = AttributeOf(root, "id");
    EngineLog(listener, "OnSession() id=%s type=%s from=%s to=%s\n", OrNull(id), OrNull(type),
              from.c_str(), to.c_str());
    if (listener == nullptr) {
        return;
    }
    // Only the session element in its namespace, however prefixed, is ours.
    if (!root.Is("session", kSessionNs)) {
        EngineLog(listener, "OnSession() not a session element\n");
        listener->SendIqError(iqId, from, "feature-not-implemented");
        return;
    }
    if (type == nullptr || id == nullptr) {
        EngineLog(listener, "OnSession() no type or id\n");
        listener->SendIqError(iqId, from, "bad-request");
        return;
    }
    const char* kind = type->c_str();
    Reader reader(manager, *id, iqId, from);
    VornixSession* session = manager.FindSession(*id);
    if (session == nullptr && EqualsNoCase(kind, "initiate")) {
        reader.Initiate(root);
        return;
    }
    // An iq set is always answered; someone else's call is answered as if
    // it did not exist, so its id tells the sender nothing.
    if (session == nullptr) {
        EngineLog(listener, "OnSession() no session %s\n", id->c_str());
        listener->SendIqError(iqId, from, "item-not-found");
        return;
    }
    if (!EqualsNoCase(session->peer.c_str(), from.c_str())) {
        EngineLog(listener, "OnSession() %s is not the peer of %s\n", from.c_str(), id->c_str());
        listener->SendIqError(iqId, from, "item-not-found");
        return;
    }
    if (EqualsNoCase(kind, "accept")) {
        reader.Accept(*session, root);
        return;
    } else if (EqualsNoCase(kind, "candidates") || EqualsNoCase(kind, "transport-info")) {
        reader.Candidates(*session, root, EqualsNoCase(kind, "transport-info"));
        return;
    } else if (EqualsNoCase(kind, "terminate") || EqualsNoCase(kind, "reject")) {
        bool reject = EqualsNoCase(kind, "reject");
        reader.Acknowledge();
        session->Terminate(reject ? EndedByRemoteRejected : EndedByRemoteUser, !reject);
        return;
    } else if (EqualsNoCase(kind, "initiate")) {
        EngineLog(listener, "OnSession() initiate of the running %s\n", id->c_str());
        reader.Refuse("unexpected-request");
        return;
    }
    // Redirect among them: the call stays where it is.
    EngineLog(listener, "OnSession() %s not handled\n", kind);
    reader.Refuse("feature-not-implemented");
}
