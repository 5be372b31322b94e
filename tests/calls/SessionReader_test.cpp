// support: net/FakeRelayServer
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calls/EndReason.h"
#include "calls/SessionReader.h"
#include "calls/VornixManager.h"
#include "foundation/XmlView.h"
#include "tests/calls/SessionFixture.h"
#include "tests/foundation/BoundedWait.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The full JIDs of the two sides. A call's initiator is kPeer when it comes in and kOwn when it is
// placed here, and the tests must pass the matching one to Read.
const char kPeer[] = "peer@example.org/res";
const char kOwn[] = "me@example.org/phone";
// Whole attributes, ready to be put into a start tag. As a default namespace it also covers
// unprefixed children, so a bare transport or candidate belongs to the session namespace without
// declaring anything.
const char kSession[] = "xmlns='http://www.google.com/session'";
const char kPhone[] = "xmlns='http://www.google.com/session/phone'";

// Replaces each occurrence, going on behind the inserted text. That matters where the new text
// contains the old one: "<candidate" becomes "<candidate xmlns='urn:other'", and a search from the
// same place would find it again without end. The text searched for must not be empty, as it would
// then match at every position and the loop would not finish.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// Builds one candidate element; the address is fixed, so candidates differ by name, username,
// protocol and port. The default for extra gives an empty password attribute, while passing ""
// leaves the attribute out altogether, and the table has a case that tells these two apart. Values
// go in unescaped, so they must not contain quotes or markup.
std::string Candidate(const char* name, const char* username, const char* protocol = "udp",
                      const char* port = "4000", const char* extra = "password=''") {
    return std::string("<candidate name='") + name + "' address='127.0.0.1' port='" + port +
           "' username='" + username + "' " + extra + " preference='1' protocol='" + protocol +
           "' type='local' generation='0' network='0'/>";
}

// prefix and n ("iq3"); built with a format, since gcc 12 warns wrongly about
// a literal added to std::to_string.
std::string Numbered(const char* prefix, int n) {
    // Room for a prefix of up to 20 characters with any int and the closing zero; snprintf would
    // cut off a longer text, and two numbered ids could then become equal.
    char text[32];
    std::snprintf(text, sizeof text, "%s%d", prefix, n);
    return text;
}

// Leaves $ID and $INITIATOR in the text for Read to fill in, because the id of a call placed here
// is not known until the manager has made it. Children without a prefix inherit the session
// namespace, which is why a description has to declare its own.
std::string Element(const char* type, const std::string& children) {
    return std::string("<session ") + kSession + " id='$ID' initiator='$INITIATOR' type='" + type +
           "'>" + children + "</session>";
}

// The bare names, for use under a chosen prefix; kSession and kPhone hold the same names as
// complete default declarations.
const char kSessionNs[] = "http://www.google.com/session";
const char kPhoneNs[] = "http://www.google.com/session/phone";
// The session's three namespaces under the prefixes s, p and v.
const char kIqDeclares[] =
    " xmlns:s='http://www.google.com/session' xmlns:p='http://www.google.com/session/phone'"
    " xmlns:v='http://www.google.com/session/video'";

// Two payload types, each name written with the prefix.
std::string Payloads(const std::string& prefix) {
    // The prefix is passed with its colon, as in "p:"; an empty one gives plain payload-type
    // elements that take the default namespace around them.
    return "<" + prefix + "payload-type id='98' name='speex' bitrate='8000'/><" + prefix +
           "payload-type id='0' name='PCMU'/>";
}

// A session element named s:session; the prefixes s and p declared on it
// when their namespaces are given.
std::string Prefixed(const char* type, const char* sessionNs, const char* phoneNs,
                     const std::string& children) {
    // A null namespace leaves its prefix undeclared in the element's own text. Such an element has
    // a meaning only inside an iq that declares the prefix, so the rows that pass null here also
    // pass kIqDeclares.
    std::string declarations;
    if (sessionNs != nullptr) {
        declarations += std::string(" xmlns:s='") + sessionNs + "'";
    }
    if (phoneNs != nullptr) {
        declarations += std::string(" xmlns:p='") + phoneNs + "'";
    }
    return "<s:session" + declarations + " id='$ID' initiator='$INITIATOR' type='" + type + "'>" +
           children + "</s:session>";
}

// Offers two payload types, hence the 2 in the audio payload column for each row that starts from
// a ringing call or is accepted with this description.
std::string PlainDescription() {
    return std::string("<description ") + kPhone +
           "><payload-type id='98' name='speex' bitrate='8000'/>"
           "<payload-type id='0' name='PCMU'/></description>";
}

}  // namespace

// The manager with the session reader installed.
class ReaderTest : public ManagerFixture {
  protected:
    // The base comes first because it creates the manager that the reader is then installed in. No
    // element may be handed over before this, or it would not reach OnSession.
    void SetUp() override {
        ManagerFixture::SetUp();
        manager->SetSessionReader(OnSession);
    }

    // Hands the element to the reader as the XMPP side does; $ID and
    // $INITIATOR stand for the session id and the call's initiator.
    // With iqDeclares, the element is the first child of an iq that makes
    // those declarations, and is copied out of it as the XMPP side does.
    void Read(const std::string& element, const std::string& iqId, const std::string& from,
              const std::string& id, const std::string& initiator,
              const char* iqDeclares = nullptr) {
        // Fills in the placeholders wherever they stand, children included. The id and the
        // initiator are inserted as they are, so values with quotes or angle brackets cannot go
        // through Read; the escaping test writes its element out by hand for that reason.
        std::string text = Replace(Replace(element, "$ID", id), "$INITIATOR", initiator);
        String session = String::fromUtf8Bytes(text);
        if (iqDeclares != nullptr) {
            const String iq = String::fromUtf8Bytes("<iq type='set'" + std::string(iqDeclares) +
                                                    ">" + text + "</iq>");
            // Parses the iq and takes the session element out as its first child. The prefixes are
            // declared on the iq, outside the text of the child, so the copy has to bring the
            // declarations along; the bare text would leave s:, p: and v: unbound.
            XmlView view;
            view.Init(iq.c_str(), 0, iq.length());
            XmlView child;
            // A failed ASSERT leaves Read alone and not the test that called it: the element is
            // then not handed over, and the caller's own checks run on.
            ASSERT_TRUE(view.NextChild(child));
            session = child.ToStringWithNamespaces();
        }
        manager->GuiOnSession(session, String::fromUtf8Bytes(iqId), String::fromUtf8Bytes(from),
                              String(kOwn));
        // A new session offers its call once its thread gathered.
        ASSERT_TRUE(clock.Settle()) << "a new session's gathering did not end";
    }
    // The answers of that kind to the iq: "IqResult" or "IqError:item-not-found".
    int Answers(const std::string& iqId, const char* kind = "IqResult") {
        // Counts the matches instead of stopping at the first, so that an iq answered twice shows
        // up as 2. The listener's record is not cleared between calls, so a test that counts
        // answers needs a fresh iq id for each element.
        int n = 0;
        for (const auto& e : listener.named(kind)) {
            n += e.id == iqId ? 1 : 0;
        }
        return n;
    }
    int Acks(const std::string& iqId) { return Answers(iqId); }
    // A call from the peer, ringing here.
    std::string Incoming(const std::string& id = "in1") {
        // The peer is both sender and initiator, as an initiate requires. The iq id "setup" keeps
        // this answer apart from those to the element under test.
        Read(Element("initiate", PlainDescription()), "setup", kPeer, id, kPeer);
        return id;
    }
    // A call placed here to the peer, waiting for its accept.
    std::string Outgoing(bool video = false, const char* to = kPeer) {
        // The empty codec states no preference. A video call takes two codecs, and the same empty
        // buffer serves for both.
        Buffer peer(to), codec("");
        const Buffer* id =
            video ? manager->VCall(&peer, &codec, &codec) : manager->Call(&peer, &codec);
        // Its initiate goes out once its thread gathered.
        EXPECT_TRUE(clock.Settle()) << "the placed session's gathering did not end";
        // A call the manager did not place comes back as an empty string, so callers check for
        // that before they use the id. The text is copied, which leaves the test independent of
        // the manager's buffer.
        return id != nullptr ? std::string(id->c_str()) : "";
    }
    // The lock covers the lookup and is released on return. The pointer holds until a manager pass
    // deletes the session, so look it up again after CheckSessions. A terminated session is still
    // found here until that pass.
    VornixSession* Find(const std::string& id) {
        std::lock_guard<Mutex> hold(manager->lock);
        return manager->FindSession(Buffer(id.c_str()));
    }
};

namespace {

// One row of the table: the call that exists beforehand, the element handed over, and what must be
// seen afterwards in the answers, the session, the events and the stanzas sent.
struct ReaderCase {
    const char* what;
    // kOutgoingAccepted is an outgoing call whose plain accept has already been read; the row's
    // element is then the second one from the peer.
    enum Start { kNothing, kIncoming, kOutgoing, kOutgoingAccepted } start;
    std::string element;
    const char* from;    // the sender; the initiator stays the peer
    const char* answer;  // the iq's one answer: "IqResult" or "IqError:" and its condition
    // With -1 the test expects the lookup to give null and skips the three counts below, so those
    // are plain zeros in such rows.
    int state;           // of the session afterwards; -1: none with that id
    // Payload types held after the element, including those of the setup. A ringing call already
    // has 2 from its initiate, while a call placed here has 0 until an accept brings some.
    int audioPayloads;
    int audioCandidates;
    int videoCandidates;
    const char* event;  // the event the element causes, if any
    // Compared for each row that names an event, so rows whose event is not ReleasedCall need the
    // -1 too.
    int reason;         // of ReleasedCall; -1: none
    // Counts just the terminates that the element itself brings about: the test takes the
    // difference from before the read, so those of earlier rows do not matter.
    int terminatesSent;
    const char* iqDeclares = nullptr;  // the element comes in an iq that declares these
};

// Builds the table at run time, as its elements are put together from strings. The rows share no
// session, since the test ends and deletes each call before it starts the next one.
std::vector<ReaderCase> ReaderCases() {
    // Six usernames that differ in the last letter, A to F, all on one address and port. They are
    // distinct candidates by username, one more than the five the session is expected to keep.
    std::string six;
    for (char c = 'A'; c <= 'F'; ++c) {
        six += Candidate("rtp", (std::string("USER000000000") + c).c_str());
    }
    // Three payload types of which one counts. The pho: one is in the phone namespace, the
    // unprefixed one inherits the session namespace from the element around it, and the prefix x
    // is not declared at all. The rows using this expect 1 audio payload.
    std::string phone =
        "<pho:description xmlns:pho='http://www.google.com/session/phone'>"
        "<pho:payload-type id='0' name='PCMU'/><payload-type id='8' "
        "name='PCMA'/><x:payload-type id='3' name='GSM'/></pho:description>";
    // The audio payload type sits inside the video description and declares its phone namespace on
    // itself. The unprefixed PCMA falls into the session namespace, so the count of audio payloads
    // is 1, for PCMU; H263 is not part of that count.
    std::string video =
        "<vid:description xmlns:vid='http://www.google.com/session/video'>"
        "<vid:payload-type id='34' name='H263' width='176' height='144' "
        "framerate='15'/><pho:payload-type id='0' name='PCMU' "
        "xmlns:pho='http://www.google.com/session/phone'/>"
        "<payload-type id='8' name='PCMA'/></vid:description>";
    using C = ReaderCase;
    // The columns follow the fields of ReaderCase in order. Rows that stop before iqDeclares leave
    // it null, and their element is handed over as it stands, without an iq around it.
    return {
        {"initiate: offered, acknowledged", C::kNothing, Element("initiate", PlainDescription()),
         kPeer, "IqResult", VornixSession::IncomingRinging, 2, 0, 0, "IncomingCall", -1, 0},
        {"initiate in capitals", C::kNothing, Element("INITIATE", PlainDescription()), kPeer,
         "IqResult", VornixSession::IncomingRinging, 2, 0, 0, "IncomingCall", -1, 0},
        {"initiate with pho:description: only pho:payload-type children", C::kNothing,
         Element("initiate", phone), kPeer, "IqResult", VornixSession::IncomingRinging, 1, 0, 0,
         "IncomingCall", -1, 0},
        {"initiate with vid:description: a video call", C::kNothing, Element("initiate", video),
         kPeer, "IqResult", VornixSession::IncomingRinging, 1, 0, 0, "IncomingVideoCall", -1, 0},
        {"initiate without description: malformed", C::kNothing,
         Element("initiate", "<x:description/>"), kPeer, "IqError:bad-request", -1, 0, 0, 0,
         nullptr, -1, 0},
        {"a second initiate with the id of a ringing call: out of order", C::kIncoming,
         Element("initiate", PlainDescription()), kPeer, "IqError:unexpected-request",
         VornixSession::IncomingRinging, 2, 0, 0, nullptr, -1, 0},
        {"initiate whose initiator is not its sender: malformed", C::kNothing,
         Element("initiate", PlainDescription()), "other@example.org/res", "IqError:bad-request",
         -1, 0, 0, 0, nullptr, -1, 0},
        {"no id: malformed", C::kNothing,
         std::string("<session ") + kSession + " type='initiate' initiator='$INITIATOR'>" +
             PlainDescription() + "</session>",
         kPeer, "IqError:bad-request", -1, 0, 0, 0, nullptr, -1, 0},
        {"no type: malformed", C::kIncoming,
         std::string("<session ") + kSession + " id='$ID' initiator='$INITIATOR'>" +
             PlainDescription() + "</session>",
         kPeer, "IqError:bad-request", VornixSession::IncomingRinging, 2, 0, 0, nullptr, -1, 0},
        {"a second initiate with the id of a running call: out of order", C::kOutgoingAccepted,
         Element("initiate", PlainDescription()), kPeer, "IqError:unexpected-request",
         VornixSession::OutgoingAccepted, 2, 0, 0, nullptr, -1, 0},
        {"accept of a call placed here", C::kOutgoing, Element("accept", PlainDescription()), kPeer,
         "IqResult", VornixSession::OutgoingAccepted, 2, 0, 0, "OutgoingAccepted", -1, 0},
        {"accept with pho:description: only pho:payload-type children", C::kOutgoing,
         Element("accept", phone), kPeer, "IqResult", VornixSession::OutgoingAccepted, 1, 0, 0,
         "OutgoingAccepted", -1, 0},
        {"repeated accept: out of order", C::kOutgoingAccepted,
         Element("accept", PlainDescription()), kPeer, "IqError:unexpected-request",
         VornixSession::OutgoingAccepted, 2, 0, 0, nullptr, -1, 0},
        {"accept by the caller of its own call: out of order", C::kIncoming,
         Element("accept", PlainDescription()), kPeer, "IqError:unexpected-request",
         VornixSession::IncomingRinging, 2, 0, 0, nullptr, -1, 0},
        {"accept without description: malformed", C::kOutgoing, Element("accept", ""), kPeer,
         "IqError:bad-request", VornixSession::OutgoingCalling, 0, 0, 0, nullptr, -1, 0},
        {"candidates: one rtp stored", C::kIncoming,
         Element("candidates", Candidate("rtp", "USER0000000000A1")), kPeer, "IqResult",
         VornixSession::IncomingRinging, 2, 1, 0, nullptr, -1, 0},
        {"the same username twice: stored once", C::kIncoming,
         Element("candidates",
                 Candidate("rtp", "USER0000000000A1") + Candidate("rtp", "user0000000000a1")),
         kPeer, "IqResult", VornixSession::IncomingRinging, 2, 1, 0, nullptr, -1, 0},
        {"six distinct: five stored", C::kIncoming, Element("candidates", six), kPeer, "IqResult",
         VornixSession::IncomingRinging, 2, 5, 0, nullptr, -1, 0},
        {"rtcp and tcp: acknowledged, not stored", C::kIncoming,
         Element("candidates", Candidate("rtcp", "U1") + Candidate("rtp", "U2", "tcp")), kPeer,
         "IqResult", VornixSession::IncomingRinging, 2, 0, 0, nullptr, -1, 0},
        {"names and protocol in capitals", C::kIncoming,
         Element("CANDIDATES", Candidate("RTP", "U1", "UDP") + Candidate("VIDEO_RTP", "U2")), kPeer,
         "IqResult", VornixSession::IncomingRinging, 2, 1, 1, nullptr, -1, 0},
        {"a missing password skips the candidate, an empty one does not", C::kIncoming,
         Element("candidates", Candidate("rtp", "U1", "udp", "4000", "") + Candidate("rtp", "U2")),
         kPeer, "IqResult", VornixSession::IncomingRinging, 2, 1, 0, nullptr, -1, 0},
        {"video candidates keyed by username, address and port", C::kIncoming,
         Element("candidates", Candidate("video_rtp", "U1", "udp", "4000") +
                                   Candidate("video_rtp", "U1", "udp", "4002") +
                                   Candidate("video_rtp", "U1", "udp", "4000")),
         kPeer, "IqResult", VornixSession::IncomingRinging, 2, 0, 2, nullptr, -1, 0},
        {"transport-info reads its transport", C::kIncoming,
         Element("transport-info", "<transport>" + Candidate("rtp", "U1") + "</transport>"), kPeer,
         "IqResult", VornixSession::IncomingRinging, 2, 1, 0, nullptr, -1, 0},
        {"transport-info whose transport is in the peer-to-peer namespace", C::kIncoming,
         Element("transport-info", "<transport xmlns='http://www.google.com/transport/p2p'>" +
                                       Candidate("rtp", "U1") + "</transport>"),
         kPeer, "IqResult", VornixSession::IncomingRinging, 2, 1, 0, nullptr, -1, 0},
        {"transport-info without transport: malformed", C::kIncoming,
         Element("transport-info", Candidate("rtp", "U1")), kPeer, "IqError:bad-request",
         VornixSession::IncomingRinging, 2, 0, 0, nullptr, -1, 0},
        {"terminate: acknowledged, nothing sent back", C::kIncoming, Element("terminate", ""),
         kPeer, "IqResult", VornixSession::Terminated, 2, 0, 0, "ReleasedCall", EndedByRemoteUser,
         0},
        {"reject: acknowledged, terminate sent back", C::kOutgoing, Element("reject", ""), kPeer,
         "IqResult", VornixSession::Terminated, 0, 0, 0, "ReleasedCall", EndedByRemoteRejected, 1},
        {"redirect: not followed", C::kOutgoing, Element("redirect", ""), kPeer,
         "IqError:feature-not-implemented", VornixSession::OutgoingCalling, 0, 0, 0, nullptr, -1,
         0},
        {"unknown type: not handled", C::kIncoming, Element("info", ""), kPeer,
         "IqError:feature-not-implemented", VornixSession::IncomingRinging, 2, 0, 0, nullptr, -1,
         0},

        // The session's namespaces under other prefixes, declared on the
        // element or on the iq: read as the unprefixed elements.
        {"initiate, both namespaces under other prefixes", C::kNothing,
         Prefixed("initiate", kSessionNs, kPhoneNs,
                  "<p:description>" + Payloads("p:") + "</p:description>"),
         kPeer, "IqResult", VornixSession::IncomingRinging, 2, 0, 0, "IncomingCall", -1, 0},
        {"initiate, prefixes declared on the iq", C::kNothing,
         Prefixed("initiate", nullptr, nullptr,
                  "<p:description>" + Payloads("p:") + "</p:description>"),
         kPeer, "IqResult", VornixSession::IncomingRinging, 2, 0, 0, "IncomingCall", -1, 0,
         kIqDeclares},
        {"accept whose description is under a prefix of the iq", C::kOutgoing,
         Element("accept", "<p:description>" + Payloads("p:") + "</p:description>"), kPeer,
         "IqResult", VornixSession::OutgoingAccepted, 2, 0, 0, "OutgoingAccepted", -1, 0,
         kIqDeclares},
        {"video initiate, prefixes declared on the iq", C::kNothing,
         Prefixed("initiate", nullptr, nullptr,
                  "<v:description><v:payload-type id='34' name='H263' width='176' height='144' "
                  "framerate='15'/><p:payload-type id='0' name='PCMU'/></v:description>"),
         kPeer, "IqResult", VornixSession::IncomingRinging, 1, 0, 0, "IncomingVideoCall", -1, 0,
         kIqDeclares},
        {"transport-info under a prefix of the iq", C::kIncoming,
         Prefixed("transport-info", nullptr, nullptr,
                  "<s:transport>" + Replace(Candidate("rtp", "U1"), "<candidate", "<s:candidate") +
                      "</s:transport>"),
         kPeer, "IqResult", VornixSession::IncomingRinging, 2, 1, 0, nullptr, -1, 0, kIqDeclares},

        // The same local names in another namespace: never taken for ours.
        {"initiate whose description is of another namespace", C::kNothing,
         Element("initiate", "<description xmlns='urn:other'>" + Payloads("") + "</description>"),
         kPeer, "IqError:bad-request", -1, 0, 0, 0, nullptr, -1, 0},
        {"initiate whose pho prefix is bound to another namespace", C::kNothing,
         Element("initiate", "<pho:description xmlns:pho='urn:other'>" + Payloads("pho:") +
                                 "</pho:description>"),
         kPeer, "IqError:bad-request", -1, 0, 0, 0, nullptr, -1, 0},
        {"initiate whose vid prefix is bound to another namespace", C::kNothing,
         Element("initiate",
                 "<vid:description xmlns:vid='urn:other'><vid:payload-type id='34' name='H263'/>"
                 "<pho:payload-type xmlns:pho='http://www.google.com/session/phone' id='0' "
                 "name='PCMU'/></vid:description>"),
         kPeer, "IqError:bad-request", -1, 0, 0, 0, nullptr, -1, 0},
        {"payload types of another namespace in our description", C::kNothing,
         Element("initiate", std::string("<description ") + kPhone +
                                 "><payload-type xmlns='urn:other' id='8' name='PCMA'/>"
                                 "<payload-type id='0' name='PCMU'/></description>"),
         kPeer, "IqResult", VornixSession::IncomingRinging, 1, 0, 0, "IncomingCall", -1, 0},
        {"a candidate of another namespace", C::kIncoming,
         Element("candidates",
                 Replace(Candidate("rtp", "U1"), "<candidate", "<candidate xmlns='urn:other'") +
                     Candidate("rtp", "U2")),
         kPeer, "IqResult", VornixSession::IncomingRinging, 2, 1, 0, nullptr, -1, 0},
        {"transport-info whose transport is of another namespace", C::kIncoming,
         Element("transport-info",
                 "<transport xmlns='urn:other'>" + Candidate("rtp", "U1") + "</transport>"),
         kPeer, "IqError:bad-request", VornixSession::IncomingRinging, 2, 0, 0, nullptr, -1, 0},
        {"a terminate on a session element of another namespace", C::kIncoming,
         "<session xmlns='urn:other' id='$ID' initiator='$INITIATOR' type='terminate'/>", kPeer,
         "IqError:feature-not-implemented", VornixSession::IncomingRinging, 2, 0, 0, nullptr, -1,
         0},
    };
}

}  // namespace

// For each row this sets up the starting call, notes how much the listener has recorded, reads the
// element, and compares answers, session, events and terminates. It then clears the table of
// sessions. One manager and one listener serve all rows, so each check goes by id or by the
// difference from before.
TEST_F(ReaderTest, ElementsFollowTheTable) {
    int round = 0;
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.what);
        std::string id = Numbered("id", round);
        // The number moves on here, after both names are made: the first row gets id0 and iq0, and
        // its setup accept, if it has one, is named first1.
        std::string iq = Numbered("iq", round++);
        if (c.start == ReaderCase::kIncoming) {
            Incoming(id);
        } else if (c.start != ReaderCase::kNothing) {
            // The manager chooses the id of a call placed here, so it replaces the numbered one;
            // the placeholder in the row's element is filled with this id later.
            id = Outgoing();
            if (c.start == ReaderCase::kOutgoingAccepted) {
                std::string first = Numbered("first", round);
                // The initiator is this side, though the accept comes from the peer: the attribute
                // names who placed the call and stays the same in both directions.
                Read(Element("accept", PlainDescription()), first, kPeer, id, kOwn);
                ASSERT_EQ(Acks(first), 1);
            }
        }
        ASSERT_FALSE(id.empty());
        // Taken after the setup, so that the IncomingCall of a ringing start, or the accepted
        // event of a running one, is not put down to the row's element.
        auto eventsBefore = listener.events().size();
        size_t terminatesBefore = listener.containing("type='terminate'").size();
        bool placedHere =
            c.start == ReaderCase::kOutgoing || c.start == ReaderCase::kOutgoingAccepted;
        Read(c.element, iq, c.from, id, placedHere ? kOwn : kPeer, c.iqDeclares);

        std::vector<std::string> answers;
        // Searches the whole record for answers to this iq, whatever their kind; rfind with
        // position 0 tests whether the name starts with "Iq". Comparing the full list makes a
        // missing answer, a second one and a wrong kind all fail.
        for (const auto& e : listener.events()) {
            if (e.id == iq && e.name.rfind("Iq", 0) == 0) {
                answers.push_back(e.name);
            }
        }
        EXPECT_EQ(answers, std::vector<std::string>{c.answer}) << "one answer to each iq set";
        VornixSession* session = Find(id);
        if (c.state < 0) {
            EXPECT_EQ(session, nullptr);
        } else {
            ASSERT_NE(session, nullptr);
            // The session has a thread of its own, so its fields are read under its mutex. The
            // block ends before the cleanup below, which needs the session free.
            std::lock_guard<Mutex> hold(session->mutex);
            EXPECT_EQ(session->state, c.state);
            EXPECT_EQ(session->audioPayloads.Count(), c.audioPayloads);
            EXPECT_EQ(session->remoteCandidates.Count(), c.audioCandidates);
            EXPECT_EQ(session->remoteVideoCandidates.Count(), c.videoCandidates);
            EXPECT_STREQ(session->peer.c_str(), kPeer);
        }
        auto events = listener.events();
        std::vector<RecordingListener::Event> caused;
        // Collects what the element set off, leaving out iq traffic and the two accepted events.
        // The event the row names goes to the front even if it is one of those left out, or if
        // others came before it, so the checks below need to look at the first entry only. An
        // expected IncomingCall is thus in the list twice.
        for (size_t i = eventsBefore; i < events.size(); ++i) {
            if (events[i].name.rfind("Iq", 0) != 0 && events[i].name != "IncomingAccepted" &&
                events[i].name != "OutgoingAccepted") {
                caused.push_back(events[i]);
            }
            if (c.event != nullptr && events[i].name == c.event) {
                caused.insert(caused.begin(), events[i]);
            }
        }
        if (c.event == nullptr) {
            // The text after << is evaluated only when the check fails, that is when the list has
            // an entry, so caused[0] exists whenever it is read.
            EXPECT_TRUE(caused.empty()) << caused[0].name;
        } else {
            ASSERT_FALSE(caused.empty());
            EXPECT_EQ(caused[0].name, c.event);
            EXPECT_EQ(caused[0].id, id);
            EXPECT_EQ(caused[0].peer, kPeer);
            EXPECT_EQ(caused[0].reason, c.reason);
        }
        // A reject from the peer makes this 1, while a terminate from the peer must leave it at 0,
        // or the two sides would answer each other's terminates.
        EXPECT_EQ(listener.containing("type='terminate'").size() - terminatesBefore,
                  static_cast<size_t>(c.terminatesSent));
        // End the call and let the manager delete it, so the next case has
        // the table to itself.
        manager->Terminate(Buffer(id.c_str()));
        // The manager's own passes wait on the fake clock, which this test does not move forward,
        // so the passes are run by hand until the table is empty. Without this the next row's call
        // from the same peer would meet the one still held.
        ASSERT_TRUE(WaitUntil([&] {
            CheckSessions(*manager);
            return Sessions() == 0;
        })) << "the manager never deleted the ended call";
    }
}

// Anyone but the session's peer who learnt its id: a third account, another
// resource of the peer's account, a component. Nothing changes; each iq set
// is answered with the error an unknown id gets, never acknowledged.
TEST_F(ReaderTest, ForeignSendersChangeNothing) {
    // Near misses: a stranger, the right account with another resource, a bare component and the
    // peer's JID without its resource. The second@ entry is close to the peer of the outgoing
    // call, as peer@ is to that of the incoming one.
    const char* const senders[] = {"third@example.org/res", "peer@example.org/other",
                                   "second@example.org/other", "component.example.org",
                                   "peer@example.org"};
    // One element of each type that acts on an existing call, all well formed, so that a refusal
    // cannot come from a missing description or transport.
    const std::string elements[] = {
        Element("accept", PlainDescription()), Element("candidates", Candidate("rtp", "U1")),
        Element("transport-info", "<transport>" + Candidate("rtp", "U1") + "</transport>"),
        Element("terminate", ""), Element("reject", "")};
    std::string in = Incoming("in1");
    std::string out = Outgoing(false, "second@example.org/res");
    ASSERT_FALSE(out.empty());
    size_t stanzasBefore = listener.containing("type='terminate'").size();
    int n = 0;
    for (const char* sender : senders) {
        for (const std::string& element : elements) {
            for (const std::string& id : {in, out}) {
                // Five senders, five elements and two calls make 50 iqs, f0 to f49, and each gets
                // its own id because the answers are counted over the whole record.
                std::string iq = Numbered("f", n++);
                // The initiator is the true one for each call. The sender is then the one thing
                // wrong with the element, and the error must come from that.
                Read(element, iq, sender, id, id == in ? kPeer : kOwn);
                EXPECT_EQ(Acks(iq), 0) << sender << " " << element;
                EXPECT_EQ(Answers(iq, "IqError:item-not-found"), 1) << sender << " " << element;
            }
        }
    }
    // Checked once after all 50 elements: had any of them been taken, a state, a candidate or a
    // payload type would be left behind, or an event recorded.
    EXPECT_EQ(Find(in)->state, VornixSession::IncomingRinging);
    EXPECT_EQ(Find(out)->state, VornixSession::OutgoingCalling);
    EXPECT_EQ(Find(in)->remoteCandidates.Count(), 0);
    EXPECT_EQ(Find(out)->audioPayloads.Count(), 0);
    EXPECT_TRUE(listener.named("ReleasedCall").empty());
    EXPECT_TRUE(listener.named("OutgoingAccepted").empty());
    EXPECT_EQ(listener.containing("type='terminate'").size(), stanzasBefore);
    // The peer itself, its JID in other case, still reaches the call.
    Read(Element("terminate", ""), "mine", "PEER@Example.org/res", in, kPeer);
    EXPECT_EQ(Acks("mine"), 1);
    // The call is ended but still in the table, as no manager pass has run since; that is why Find
    // does not return null here.
    EXPECT_EQ(Find(in)->state, VornixSession::Terminated);
}

TEST_F(ReaderTest, UnknownIdIsAnsweredNotFoundForEveryType) {
    // An open call is in the table, so the lookup has something to mistake for the unknown id; its
    // state is checked again at the end.
    std::string out = Outgoing();
    for (const char* type : {"accept", "candidates", "transport-info", "terminate", "reject"}) {
        // The children satisfy all five types at once, a transport for transport-info and a
        // description for accept. What is left to refuse is the id. The type also serves as the iq
        // id, which is unique within this loop.
        Read(Element(type, "<transport/>" + PlainDescription()), type, kPeer, "888unknown", kOwn);
        EXPECT_EQ(Acks(type), 0) << type;
        auto answered = listener.named("IqError:item-not-found");
        ASSERT_EQ(Answers(type, "IqError:item-not-found"), 1) << type;
        // Each round adds one such error, so the last in the record is the one just counted.
        EXPECT_EQ(answered.back().peer, kPeer) << "the error goes back to its sender";
    }
    EXPECT_EQ(Find(out)->state, VornixSession::OutgoingCalling);
}

// Offers this side can decode nothing of: the caller hears a refusal at
// once and the user is never rung.
TEST_F(ReaderTest, OfferWithoutACodecWeDecodeIsRejectedUnrung) {
    // In each of these the element is well formed and has a description, which sets them apart
    // from the malformed initiates that get bad-request. The third shows that a video payload type
    // does not make up for audio that cannot be decoded.
    const struct {
        const char* what;
        std::string element;
    } kOffers[] = {
        {"no payload type", Element("initiate", std::string("<description ") + kPhone + "/>")},
        {"only PCMA and GSM",
         Element("initiate", std::string("<description ") + kPhone +
                                 "><payload-type id='8' name='PCMA'/><payload-type id='3' "
                                 "name='GSM'/></description>")},
        {"a video call whose audio is PCMA",
         Element("initiate",
                 "<vid:description xmlns:vid='http://www.google.com/session/video'>"
                 "<vid:payload-type id='34' name='H263' width='176' height='144' framerate='15'/>"
                 "<pho:payload-type xmlns:pho='http://www.google.com/session/phone' id='8' "
                 "name='PCMA'/></vid:description>")},
    };
    int n = 0;
    for (const auto& offer : kOffers) {
        SCOPED_TRACE(offer.what);
        const std::string id = Numbered("nc", n);
        const std::string iq = Numbered("iq", n++);
        // Earlier rounds leave their rejects in the record, so each round compares with the count
        // from just before.
        const size_t rejects = listener.containing("type='reject'").size();
        Read(offer.element, iq, kPeer, id, kPeer);
        // The iq is acknowledged like any valid one; the refusal travels as a separate reject
        // element and not as an iq error.
        EXPECT_EQ(Acks(iq), 1);
        EXPECT_EQ(Find(id), nullptr);
        auto sent = listener.containing("type='reject'");
        ASSERT_EQ(sent.size(), rejects + 1);
        EXPECT_EQ(sent.back().to, kPeer);
        // The search includes both quotes, so an id that merely begins with this one would not
        // match.
        EXPECT_NE(sent.back().payload.find("id='" + id + "'"), std::string::npos);
    }
    EXPECT_TRUE(listener.named("IncomingCall").empty());
    EXPECT_TRUE(listener.named("IncomingVideoCall").empty());
    EXPECT_TRUE(listener.named("ReleasedCall").empty());
}

// Whatever the user's side asks for, the accept names one payload of the
// caller's offer, with the caller's id for it.
TEST_F(ReaderTest, AcceptNamesOnlyAPayloadTheCallerOffered) {
    // Covers an offer without what the user asks for, no request at all, an id other than the
    // usual 98, and a request that picks the second of two offered types.
    const struct {
        const char* what;
        const char* payloads;
        const char* codec;  // the codec the user's side accepts with
        // The id is the one from the offer: Speex offered as 97 must be accepted as 97, since the
        // caller chose that number. The clockrate is added on this side, as the offers do not
        // carry it.
        const char* named;  // the one payload type of our accept
    } kCases[] = {
        {"PCMU only, no codec asked", "<payload-type id='0' name='PCMU'/>", "",
         "<payload-type id='0' name='PCMU' clockrate='8000'/>"},
        {"PCMU only, Speex asked", "<payload-type id='0' name='PCMU'/>", "speex",
         "<payload-type id='0' name='PCMU' clockrate='8000'/>"},
        {"Speex under the caller's own id", "<payload-type id='97' name='speex' bitrate='8000'/>",
         "", "<payload-type id='97' name='speex' clockrate='8000' bitrate='8000'/>"},
        {"Speex and PCMU, PCMU asked",
         "<payload-type id='98' name='speex' bitrate='8000'/><payload-type id='0' name='PCMU'/>",
         "PCMU", "<payload-type id='0' name='PCMU' clockrate='8000'/>"},
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string id = Numbered("ac", n++);
        Read(Element("initiate",
                     std::string("<description ") + kPhone + ">" + c.payloads + "</description>"),
             "offer", kPeer, id, kPeer);
        // Counted per round, because accepts of earlier calls stay in the record.
        const size_t before = listener.containing("type='accept'").size();
        ASSERT_EQ(manager->Accept(Buffer(id.c_str()), Buffer(c.codec)), 1);
        auto accepts = listener.containing("type='accept'");
        ASSERT_EQ(accepts.size(), before + 1);
        const std::string& accept = accepts.back().payload;
        EXPECT_NE(accept.find(c.named), std::string::npos) << accept;
        size_t payloadTypes = 0;
        // Counts the opening tags, moving one character on after each hit. Together with the
        // search above this proves that the named payload type is the sole one: finding it alone
        // would not rule out a second.
        for (size_t at = accept.find("<payload-type"); at != std::string::npos;
             at = accept.find("<payload-type", at + 1)) {
            ++payloadTypes;
        }
        EXPECT_EQ(payloadTypes, 1u) << accept;
        // All rounds call from the same peer, and one account holds one session at a time. The
        // call has to be gone before the next offer, or that offer would be answered with a
        // terminate and there would be nothing to accept.
        manager->Terminate(Buffer(id.c_str()));
        ASSERT_TRUE(WaitUntil([&] {
            CheckSessions(*manager);
            return Sessions() == 0;
        })) << "the manager never deleted the ended call";
    }
}

// Values the peer chose come back in our elements escaped, whatever they
// hold, so they cannot break our own stream.
TEST_F(ReaderTest, PeerValuesAreEscapedInOurAnswers) {
    // The sender in plain form, as it arrives from the XMPP side. The initiator in the element
    // below is the same JID escaped for an attribute, and the two have to match once it is parsed.
    const char peer[] = "peer@example.org/it's<x>";
    std::string element =
        "<session xmlns='http://www.google.com/session' id='q&apos;&lt;1&amp;' "
        "initiator='peer@example.org/it&apos;s&lt;x&gt;' type='initiate'>" +
        PlainDescription() + "</session>";
    manager->GuiOnSession(String::fromUtf8Bytes(element), String("iq1"),
                          String::fromUtf8Bytes(peer), String(kOwn));
    ASSERT_TRUE(clock.Settle()) << "the new session's gathering did not end";
    ASSERT_EQ(Acks("iq1"), 1);
    ASSERT_EQ(listener.named("IncomingCall").size(), 1u);
    // The listener gets the id decoded: q&apos;&lt;1&amp; in the element has become five
    // characters. The user's side hands this plain form back in the two calls that follow.
    EXPECT_EQ(listener.named("IncomingCall")[0].id, "q'<1&");
    manager->GuiAccept(String::fromUtf8Bytes("q'<1&"), String("PCMU"));
    manager->GuiTerminate(String::fromUtf8Bytes("q'<1&"));
    // Both elements go out with id and initiator escaped once more. A value written out plainly
    // would end the attribute at its first quote, and one escaped twice would not match this text
    // either.
    for (const char* type : {"type='accept'", "type='terminate'"}) {
        auto sent = listener.containing(type);
        ASSERT_EQ(sent.size(), 1u) << type;
        EXPECT_NE(sent[0].payload.find("id='q&apos;&lt;1&amp;'"), std::string::npos);
        EXPECT_NE(sent[0].payload.find("initiator='peer@example.org/it&apos;s&lt;x&gt;'"),
                  std::string::npos);
        // The address is passed next to the payload and is not part of its markup, so it stays in
        // plain form.
        EXPECT_EQ(sent[0].to, peer);
    }
}

// One account ringing ten times (any resource, any case) holds one session:
// the other initiates are acknowledged and answered with a terminate, nothing
// rings for them, and the user's own calls still find free slots. Another
// account still rings; once the first call has ended its caller may call
// again.
TEST_F(ReaderTest, OneCallerHoldsOneSession) {
    for (int n = 0; n < VornixManager::kSlots; ++n) {
        std::string from = n % 2 == 0 ? Numbered("PEER@example.org/r", n) : kPeer;
        Read(Element("initiate", PlainDescription()), Numbered("i", n), from, Numbered("id", n),
             from);
        EXPECT_EQ(Acks(Numbered("i", n)), 1);
    }
    EXPECT_EQ(Sessions(), 1);
    ASSERT_EQ(listener.named("IncomingCall").size(), 1u);
    EXPECT_EQ(listener.named("IncomingCall")[0].id, "id0");
    const auto busy = listener.containing("type='terminate'");
    // Ten initiates less the first that rings. The earliest terminate belongs to id1, which came
    // from kPeer.
    ASSERT_EQ(busy.size(), 9u);
    EXPECT_NE(busy[0].payload.find("id='id1'"), std::string::npos);
    EXPECT_EQ(busy[0].to, kPeer);
    EXPECT_TRUE(listener.named("ReleasedCall").empty());

    EXPECT_FALSE(Outgoing(false, "friend@example.org/x").empty());
    Read(Element("initiate", PlainDescription()), "other", "other@example.org/r", "idO",
         "other@example.org/r");
    // The first caller's session, the call placed here and the one from the other account.
    EXPECT_EQ(Sessions(), 3);

    manager->Terminate(Buffer("id0"));
    // Waits for this one session to go and not for an empty table, since the other two calls are
    // still open.
    ASSERT_TRUE(WaitUntil([&] {
        CheckSessions(*manager);
        return Find("id0") == nullptr;
    })) << "the manager never deleted the ended call";
    Read(Element("initiate", PlainDescription()), "again", kPeer, "idA", kPeer);
    EXPECT_NE(Find("idA"), nullptr);
    // The calls that rang are id0, idO and idA; the nine turned away in between add nothing.
    EXPECT_EQ(listener.named("IncomingCall").size(), 3u);
}

// A call placed here crosses the peer's call to us: the call whose initiator
// comes first, ignoring case, is kept (ours is "me@example.org/phone"). The
// other side applies the same order to the same two JIDs.
TEST_F(ReaderTest, CrossingCallsKeepTheOneOfTheFirstInitiator) {
    // Against "me", "zed" comes later and "ada" earlier, so ours is kept in the first case and
    // theirs in the last. In plain byte order the capital Z would come before the small m and turn
    // the second case round.
    const struct {
        const char* caller;
        bool oursKept;
    } cases[] = {
        {"zed@example.org/r", true},
        {"ZED@example.org/r", true},  // byte order alone would put it first
        {"ada@example.org/r", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        const std::string iq = Numbered("cross", ++n);
        const std::string theirsId = Numbered("theirs", n);
        const std::string ours = Outgoing(false, c.caller);
        ASSERT_FALSE(ours.empty());
        ASSERT_EQ(Find(ours)->state, VornixSession::OutgoingCalling);
        // Calls that rang in earlier rounds stay in the record, so the check is whether this count
        // stays the same or grows by one.
        const size_t rung = listener.named("IncomingCall").size();
        Read(Element("initiate", PlainDescription()), iq, c.caller, theirsId, c.caller);
        EXPECT_EQ(Acks(iq), 1);
        VornixSession* theirs = Find(theirsId);
        if (c.oursKept) {
            EXPECT_EQ(Find(ours)->state, VornixSession::OutgoingCalling);
            EXPECT_EQ(theirs, nullptr);
            EXPECT_EQ(listener.named("IncomingCall").size(), rung);
            // Relies on the sent element having its type directly followed by its id. The id is
            // part of the search because other rounds leave terminates too.
            auto busy = listener.containing("type='terminate' id='" + theirsId + "'");
            ASSERT_EQ(busy.size(), 1u);
            EXPECT_EQ(busy[0].to, c.caller);
        } else {
            // Our call gives way: it is ended with a terminate to the peer but stays in the table
            // until the next pass, so it can still be looked up.
            EXPECT_EQ(Find(ours)->state, VornixSession::Terminated);
            ASSERT_NE(theirs, nullptr);
            EXPECT_EQ(theirs->state, VornixSession::IncomingRinging);
            EXPECT_EQ(listener.named("IncomingCall").size(), rung + 1);
            EXPECT_EQ(listener.containing("type='terminate' id='" + ours + "'").size(), 1u);
        }
        // Ends whichever of the two calls is left, without asking which; the other id then belongs
        // to a session that has ended or was not made.
        for (const std::string& id : {ours, theirsId}) {
            manager->Terminate(Buffer(id.c_str()));
        }
        while (Sessions() > 0) {
            CheckSessions(*manager);
        }
    }
}

// A full table refuses the eleventh caller at once with a busy line: the
// initiate is acknowledged and answered with a terminate, nothing rings and
// no session is made, so the caller does not ring until its time-out.
TEST_F(ReaderTest, EleventhCallerHearsBusyAtOnce) {
    // Ten different accounts, p0 to p9, since a second call from one account would be turned away
    // for that reason and the table would not fill up.
    for (int n = 0; n < VornixManager::kSlots; ++n) {
        std::string from = Numbered("p", n).append("@example.org/r");
        Read(Element("initiate", PlainDescription()), Numbered("i", n), from, Numbered("id", n),
             from);
    }
    ASSERT_EQ(Sessions(), 10);
    Read(Element("initiate", PlainDescription()), "last", kPeer, "id10", kPeer);
    EXPECT_EQ(Acks("last"), 1);
    auto busy = listener.containing("type='terminate'");
    // The first ten initiates brought no terminate, so the one found here answers the eleventh.
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(busy[0].to, kPeer);
    EXPECT_NE(busy[0].payload.find("id='id10'"), std::string::npos);
    // No session exists to take the initiator from, yet the terminate must name the caller so that
    // the other side can match it to its call.
    EXPECT_NE(busy[0].payload.find(std::string("initiator='") + kPeer + "'"), std::string::npos);
    EXPECT_EQ(Sessions(), 10);
    EXPECT_EQ(listener.named("IncomingCall").size(), 10u);
    EXPECT_TRUE(listener.named("ReleasedCall").empty());
    EXPECT_EQ(Find("id10"), nullptr);
}

// The peer's video accept without a usable video codec ends the call (reason
// 8); a media start that fails ends it with reason 6; both send a terminate.
TEST_F(ReaderTest, AcceptWhoseMediaCannotStartEndsTheCall) {
    // A video description with H263 and no audio payload type. The first and the third case use
    // the same text, so their different reasons come from the media double and not from the peer's
    // accept.
    std::string video =
        "<vid:description xmlns:vid='http://www.google.com/session/video'>"
        "<vid:payload-type id='34' name='H263'/></vid:description>";
    // The first case fails at the video codec, the others at the start of the media, once for an
    // audio call and once for a video call.
    const struct {
        bool videoCall, failVideoCodec, failMedia;
        std::string description;
        int reason;
    } cases[] = {{true, true, false, video, EndedByNoCompatibleVideoCodecs},
                 {false, false, true, PlainDescription(), EndedByCannotStartRTP},
                 {true, false, true, video, EndedByCannotStartRTP}};
    int n = 0;
    for (const auto& c : cases) {
        // The media double is shared by all rounds, so both switches are set anew each time,
        // before the call is placed; a failure left on from the round before would hide the one
        // being tested.
        media.failVideoCodec = c.failVideoCodec;
        media.failMedia = c.failMedia;
        std::string id = Outgoing(c.videoCall);
        ASSERT_FALSE(id.empty());
        std::string iq = Numbered("a", n++);
        Read(Element("accept", c.description), iq, kPeer, id, kOwn);
        EXPECT_EQ(Acks(iq), 1);
        auto released = listener.named("ReleasedCall");
        // An empty list would make back() below undefined, so the test stops here in that case.
        // The last entry belongs to this round, as the record keeps those of earlier ones.
        ASSERT_FALSE(released.empty());
        EXPECT_EQ(released.back().id, id);
        EXPECT_EQ(released.back().reason, c.reason);
        // Counts by id, since terminates of earlier rounds are in the same record. Exactly one is
        // wanted: a failed start must tell the peer, and ending the call must not tell it twice.
        int terminates = 0;
        for (const auto& sent : listener.containing("type='terminate'")) {
            terminates += sent.payload.find("id='" + id + "'") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(terminates, 1);
        ASSERT_TRUE(WaitUntil([&] {
            CheckSessions(*manager);
            return Sessions() == 0;
        })) << "the manager never deleted the ended call";
    }
}

namespace {

// The state letter of one of this process's threads ('S': asleep, here
// waiting for a lock).
char ThreadState(long tid) {
    // Linux writes one line there: the thread id, the name in parentheses, then the state letter.
    // If the thread is gone the file does not open, the text stays empty and the result is '?'.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searches from the end because the name itself may contain a parenthesis. In "123 (a) b) S"
    // the last one is at index 9 and the letter two further on, at 11.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

}  // namespace

// The no-answer time-out ends an outgoing call while the peer's accept is
// being read: the reader holds the manager's lock and waits for the
// session's mutex, which the time-out holds. The accept must find the call
// ended: no accepted event, no media, the session deleted on the next pass
// and the peer callable again.
TEST_F(ReaderTest, AcceptAfterTheNoAnswerTimeOutLeavesTheCallEnded) {
    std::string id = Outgoing();
    ASSERT_FALSE(id.empty());
    // Fetched before the reader starts. Find takes the manager's lock, which the reader holds
    // while it waits, so a lookup made during that wait would block.
    VornixSession* session = Find(id);
    ASSERT_NE(session, nullptr);
    // Written by the reader thread and polled by the test, hence atomic; 0 means that the reader
    // has not started yet.
    std::atomic<long> readerTid{0};
    {
        // The test takes the place of the session's thread and holds the mutex first, so the
        // reader cannot finish the accept before the call has been ended.
        std::unique_lock<Mutex> hold(session->mutex);
        std::thread reader([&] {
            // The kernel's number for the thread, which names its directory under /proc/self/task;
            // std::thread's own id is not meant for that.
            readerTid = syscall(SYS_gettid);
            Read(Element("accept", PlainDescription()), "late", kPeer, id, kOwn);
        });
        // The reader has tested the state (or not) and waits for the mutex:
        // asleep for several looks in a row.
        int asleep = 0;
        // Real time, not the fake clock: the wait is for another thread to be scheduled, and the
        // limit keeps the test from hanging if the reader does not block.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (asleep < 5 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Any other state sets the count back to 0, so a short sleep on the way to the mutex
            // is not taken for the wait itself. Five looks in a row span about 50 ms.
            asleep = readerTid != 0 && ThreadState(readerTid) == 'S' ? asleep + 1 : 0;
        }
        EXPECT_EQ(asleep, 5);
        // What the session's thread does when 40 s pass unanswered.
        EXPECT_EQ(session->Terminate(EndedByRemoteNoAnswer, false), 1);
        // The unlock has to come before the join: the reader needs this mutex to finish, and
        // joining first would leave both threads waiting.
        hold.unlock();
        reader.join();
    }
    EXPECT_EQ(session->state, VornixSession::Terminated);
    EXPECT_TRUE(listener.named("OutgoingAccepted").empty());
    auto released = listener.named("ReleasedCall");
    // One release, with the time-out's reason: the late accept neither ends the call a second time
    // nor replaces the reason.
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].reason, EndedByRemoteNoAnswer);
    {
        std::lock_guard<Mutex> hold(session->mutex);
        // Both stay null if the accept started no media for the ended call.
        EXPECT_EQ(session->player, nullptr);
        EXPECT_EQ(session->recorder, nullptr);
    }
    // A single pass must be enough here, so it is run once and not in a waiting loop as in the
    // other tests.
    CheckSessions(*manager);
    EXPECT_EQ(Sessions(), 0);
    // The same peer can be called again, which shows that the ended call no longer stands in the
    // way of a new one.
    EXPECT_FALSE(Outgoing().empty());
}

}  // namespace ZEL_TEST_FILE
}  // namespace
