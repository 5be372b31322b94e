// A client that places and answers calls for the integration tests, until the
// main form exists: it logs in through XmppClient, hands every incoming
// session element to the call engine and sends the engine's session stanzas,
// takes commands on stdin and reports what happens on stdout, one line each,
// fields separated by tabs (a backslash, newline or tab inside a field is
// written as \\, \n or \t, both ways):
//
//   call_peer JID PASSWORD PORT CA_FILE
//
//   stdin   call JID [CODEC]            places an audio call
//           vcall JID [AUDIO [VIDEO]]   places a video call
//           accept ID [CODEC [VIDEO]]   accepts an incoming call (a video
//                                       call with both codecs)
//           hangup ID
//           header MODE                 the RTP header mode (2 or 3)
//           quality Q                   the Speex quality
//           audio PLAY CAPTURE          WAV-file audio devices: calls play
//                                       into PLAY and capture from CAPTURE
//           servers HOST STUNPORT [TURNPORT]  the STUN (and relay) server of
//                                       the calls placed or offered after it
//           presence                    sends the initial presence (with
//                                       the caps that name the voice ext)
//           deaf MS                     a test fault: the next call's receive
//                                       side starts MS after the accept, so
//                                       the peer's checks go unanswered
//           offer PAYLOADS              the payload-type elements that the
//                                       audio initiates sent after it offer
//                                       in place of the engine's own (an
//                                       offer of another client); none
//                                       gives the own back
//           via PORT                    the local candidates sent name
//                                       127.0.0.1:PORT (a link that stands
//                                       in for this peer) in place of the
//                                       own address and port; 0 (as at
//                                       the start) names the own again
//           quit
//   stdout  ready FULLJID
//           failed REASON               the login did not succeed
//           event NAME ID PEER [REASON SECONDS]   an engine event
//           received IQID FROM XML      a session element that came in
//           sent TO XML                 a session element sent
//           ack IQID TO                 an acknowledgement sent
//           answer yes|no COMMAND       whether the engine took a command (a
//                                       call to a peer whose ended call is not
//                                       deleted yet is refused)
//           device play|capture US      a call's audio side was made: its
//                                       device starts now (microseconds of
//                                       the monotonic clock), which times
//                                       the WAV files' samples
//           underruns N                 a call's play device has closed: the
//                                       times it ran dry during the call and
//                                       played silence (WAV and null devices)
//
// Video calls are signalled only. Exits when stdin closes or on quit.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calls/EngineMediaFactory.h"
#include "calls/SessionReader.h"
#include "calls/VornixListener.h"
#include "calls/VornixManager.h"
#include "calls/XPlayer.h"
#include "foundation/Encoding.h"
#include "net/ZConnection.h"
#include "platform/audio/AudioDevice.h"
#include "platform/net/TlsTrust.h"
#include "tests/calls/SessionRelay_support.h"
#include "xmpp/XmppClient.h"

namespace {

std::mutex printLock;

// The STUN and relay servers of new calls: written by the main thread, read
// by the engine's threads when they make a call's sockets.
std::atomic<ZConnection*> mediaServers{nullptr};

// The stand-in port that local candidates name, 0 for none: written by the
// main thread, read by the engine's threads when they send.
std::atomic<int> viaPort{0};

// The payload types initiates offer, empty for the engine's own: written by
// the main thread, read by the engine's threads when they send.
std::mutex offerLock;
std::string offer;  // guarded by offerLock

// An initiate's audio description with its children replaced by offer.
std::string WithOffer(const std::string& payload) {
    std::lock_guard<std::mutex> hold(offerLock);
    const size_t open = payload.find("<description ");
    const size_t from = payload.find('>', open);
    const size_t to = payload.find("</description>");
    if (offer.empty() || payload.find(" type='initiate'") == std::string::npos ||
        open == std::string::npos || from == std::string::npos || to == std::string::npos ||
        to < from) {
        return payload;
    }
    return payload.substr(0, from + 1) + offer + payload.substr(to);
}

// Sets the value of the attribute name in element (nothing when it has none).
void SetAttribute(std::string& element, const std::string& name, const std::string& value) {
    const std::string key = " " + name + "='";
    const size_t at = element.find(key);
    if (at == std::string::npos) {
        return;
    }
    const size_t start = at + key.size();
    const size_t end = element.find('\'', start);
    if (end != std::string::npos) {
        element.replace(start, end - start, value);
    }
}

// The session payload with every local candidate naming 127.0.0.1:port.
std::string ThroughStandIn(const std::string& payload, int port) {
    std::string out;
    size_t done = 0;
    for (size_t at = payload.find("candidate "); at != std::string::npos;
         at = payload.find("candidate ", done)) {
        const size_t end = payload.find("/>", at);
        if (end == std::string::npos) {
            break;
        }
        std::string element = payload.substr(at, end - at);
        if (element.find(" type='local'") != std::string::npos) {
            SetAttribute(element, "address", "127.0.0.1");
            SetAttribute(element, "port", std::to_string(port));
        }
        out += payload.substr(done, at - done) + element;
        done = end;
    }
    return out + payload.substr(done);
}

// The receive side of a call, started late: until then nobody reads the
// call's socket.
class LatePlayer : public MediaThread {
  public:
    LatePlayer(VornixSession& session, int delayMs)
        : waiter_([this, &session, delayMs] {
              std::unique_lock<std::mutex> hold(lock_);
              if (!wake_.wait_for(hold, std::chrono::milliseconds(delayMs),
                                  [this] { return stop_; })) {
                  player_ = std::make_unique<XPlayer>(session);
              }
          }) {}
    ~LatePlayer() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        waiter_.join();
    }

  private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;                // guarded by lock_
    std::unique_ptr<XPlayer> player_;  // the waiter's until it is joined
    std::thread waiter_;               // last: it uses the fields above
};

void Print(const std::vector<std::string>& fields);

// When a call's audio side starts, on the clock the WAV-file devices keep
// their time by.
void PrintDeviceStart(const char* direction) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    Print({"device", direction,
           std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count())});
}

// A call's receive side that, once gone (its device closed), prints how
// many times its play device ran dry meanwhile: one call at a time runs here.
class CountedPlayer : public MediaThread {
  public:
    explicit CountedPlayer(std::unique_ptr<MediaThread> player)
        : before_(TimedPlayUnderruns()), player_(std::move(player)) {}
    ~CountedPlayer() override {
        player_.reset();
        Print({"underruns", std::to_string(TimedPlayUnderruns() - before_)});
    }
    CountedPlayer(const CountedPlayer&) = delete;
    CountedPlayer& operator=(const CountedPlayer&) = delete;

  private:
    const int64_t before_;
    std::unique_ptr<MediaThread> player_;
};

// The engine's media factory with the "deaf" fault.
class PeerMediaFactory : public EngineMediaFactory {
  public:
    std::unique_ptr<MediaThread> MakePlayer(VornixSession& session) override {
        int delay = deafMs.exchange(0);
        if (delay > 0) {
            return std::make_unique<LatePlayer>(session, delay);
        }
        auto player = EngineMediaFactory::MakePlayer(session);
        PrintDeviceStart("play");
        return std::make_unique<CountedPlayer>(std::move(player));
    }
    std::unique_ptr<MediaThread> MakeRecorder(VornixSession& session) override {
        auto recorder = EngineMediaFactory::MakeRecorder(session);
        PrintDeviceStart("capture");
        return recorder;
    }
    std::atomic<int> deafMs{0};
};

std::string Escape(const std::string& field) {
    std::string out;
    for (char c : field) {
        out += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
    }
    return out;
}

void Print(const std::vector<std::string>& fields) {
    std::lock_guard<std::mutex> hold(printLock);
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line.push_back('\t');
        }
        line.append(Escape(fields[i]));
    }
    line.push_back('\n');
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            char n = line[++i];
            fields.back() += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string Utf8(const String& text) {
    return text.toUtf8Bytes();
}

// The engine's side of the main form: reports events, sends the stanzas.
class EngineSide : public VornixListener {
  public:
    explicit EngineSide(XmppClient& client) : client_(client) {}

    void onVornixIncomingVideoCall(const String& id, const String& peer) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            videoCalls_.insert(Utf8(id));
        }
        Event("IncomingVideoCall", id, peer);
    }
    void onVornixOutgoingVideoCall(const String& id, const String& peer) override {
        Event("OutgoingVideoCall", id, peer);
    }
    void onVornixVideoError(const String& id, int code, int detail) override {
        Print({"event", "VideoError", Utf8(id), "", std::to_string(code), std::to_string(detail)});
    }
    void onVornixAudioInputError(const String& id) override { Event("AudioInputError", id, {}); }
    void onVornixAudioOutputError(const String& id) override { Event("AudioOutputError", id, {}); }
    void onVornixIncomingCall(const String& id, const String& peer) override {
        Event("IncomingCall", id, peer);
    }
    void onVornixOutgoingCall(const String& id, const String& peer) override {
        Event("OutgoingCall", id, peer);
    }
    void onVornixIncomingAccepted(const String& id, const String& peer) override {
        Event("IncomingAccepted", id, peer);
    }
    void onVornixOutgoingAccepted(const String& id, const String& peer) override {
        Event("OutgoingAccepted", id, peer);
    }
    void onVornixIncomingEstablished(const String& id, const String& peer) override {
        Event("IncomingEstablished", id, peer);
    }
    void onVornixOutgoingEstablished(const String& id, const String& peer) override {
        Event("OutgoingEstablished", id, peer);
    }
    void onVornixReleasedCall(const String& id, const String& peer, int reason,
                              int seconds) override {
        Print({"event", "ReleasedCall", Utf8(id), Utf8(peer), std::to_string(reason),
               std::to_string(seconds)});
    }
    void onVornixInterrupt(const String& id, const String& peer) override {
        Event("Interrupt", id, peer);
    }
    void sendJingleIqResult(const String& iqId, const String& to) override {
        client_.SendStanza("<iq xmlns='jabber:client' type='result' id='" + XmlEscape(iqId) +
                           "' to='" + XmlEscape(to) + "'/>");
        Print({"ack", Utf8(iqId), Utf8(to)});
    }
    void sendJingleIqError(const String& iqId, const String& to, const String& condition) override {
        client_.SendIqError(to, iqId, condition);
        Print({"iq-error", Utf8(condition), Utf8(iqId), Utf8(to)});
    }
    void sendJingleIq(const String& to, const String& payload) override {
        char id[16];
        std::snprintf(id, sizeof id, "%d", client_.NextStanzaId());
        std::string text = WithOffer(Utf8(payload));
        if (const int port = viaPort.load(); port != 0) {
            text = ThroughStandIn(text, port);
        }
        client_.SendStanza("<iq xmlns='jabber:client' id='" + String(id) + "' type='set' to='" +
                           XmlEscape(to) + "'>" + String::fromUtf8Bytes(text) + "</iq>");
        Print({"sent", Utf8(to), text});
    }
    String jingleOwnJid() override { return client_.FullJid(); }
    // No STUN or relay server unless the servers command named them: every
    // candidate is a local one then.
    ZConnection* Connection() override { return mediaServers.load(); }

    bool IsVideo(const std::string& id) {
        std::lock_guard<std::mutex> hold(lock_);
        return videoCalls_.count(id) != 0;
    }

  private:
    static void Event(const char* name, const String& id, const String& peer) {
        Print({"event", name, Utf8(id), Utf8(peer)});
    }

    XmppClient& client_;
    std::mutex lock_;
    std::set<std::string> videoCalls_;  // guarded by lock_
};

// The XMPP side: reports the session elements it passes to the engine and
// answers disco#info as the client does, so that a peer resolving the
// presence's voice ext may call.
class XmppSide : public SessionRelay {
  public:
    void onSessionElement(XmlView iq, const String& text) override {
        Print({"received", Utf8(iq.Attribute("id")), Utf8(iq.Attribute("from")), Utf8(text)});
    }
    void onXmppDiscoInfoQuery(const String& from, const String& id, const String& node) override {
        SessionRelay::onXmppDiscoInfoQuery(from, id, node);
        if (XmppClient* c = client.load()) {
            c->SendOwnDiscoInfo(from, id, node);
        }
    }
    std::atomic<XmppClient*> client{nullptr};  // emptied before the client goes
};

std::string Field(const std::vector<std::string>& f, size_t i) {
    return i < f.size() ? f[i] : "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: call_peer JID PASSWORD PORT CA_FILE\n");
        return 2;
    }
    // Silent devices unless the test names others: a test machine has no
    // sound card, and the "audio" command gives a call its WAV files.
    if (std::getenv("ZEL_AUDIO") == nullptr) {
        SetAudioChoice(AudioChoice{"null", "", ""});
    }
    PeerMediaFactory media;
    SetMediaFactory(&media);
    ZConnection servers(0);
    XmppSide xmpp;
    XmppClient client(&xmpp);
    EngineSide engine(client);
    VornixManager manager(&engine);
    manager.SetSessionReader(OnSession);
    xmpp.manager = &manager;
    xmpp.client = &client;

    TlsTrust::SetExtraTrustFile(argv[4]);
    client.SetSrvResolver([](const String&, String*, String*) { return -1; });
    if (client.Connect("Jabber", String::fromUtf8Bytes(argv[1]), String::fromUtf8Bytes(argv[2]), "",
                       "TCP", "localhost", String(argv[3]), "", "", 0, 0, 1, "", "") != 0 ||
        !xmpp.WaitFor("onXmppReady", 30000)) {
        Print({"failed", "login"});
        return 1;
    }
    Print({"ready", Utf8(client.FullJid())});

    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> f = Fields(line);
        const std::string& command = f[0];
        String a = String::fromUtf8Bytes(Field(f, 1));
        String b = String::fromUtf8Bytes(Field(f, 2));
        String c = String::fromUtf8Bytes(Field(f, 3));
        bool taken = true;
        if (command == "quit") {
            break;
        } else if (command == "call") {
            taken = manager.GuiCall(a, b) == 1;
        } else if (command == "vcall") {
            taken = manager.GuiVCall(a, b, c) == 1;
        } else if (command == "accept") {
            if (engine.IsVideo(Field(f, 1))) {
                manager.GuiVAccept(a, b, c);
            } else {
                manager.GuiAccept(a, b);
            }
        } else if (command == "hangup") {
            manager.GuiTerminate(a);
        } else if (command == "header") {
            VornixManager::SetRtpHeaderMode(std::atoi(Field(f, 1).c_str()));
        } else if (command == "quality") {
            VornixManager::SetSpeexQuality(std::atoi(Field(f, 1).c_str()));
        } else if (command == "servers") {
            servers.stunHost.AssignChars(Field(f, 1).c_str());
            servers.stunPort.AssignChars(Field(f, 2).c_str());
            servers.turnHost.AssignChars(Field(f, 3).empty() ? "" : Field(f, 1).c_str());
            servers.turnPort.AssignChars(Field(f, 3).c_str());
            mediaServers = &servers;
        } else if (command == "presence") {
            taken = client.SendInitialPresence(Show::Available, "", 1) > 0;
        } else if (command == "deaf") {
            media.deafMs = std::atoi(Field(f, 1).c_str());
        } else if (command == "offer") {
            std::lock_guard<std::mutex> hold(offerLock);
            offer = Field(f, 1);
        } else if (command == "via") {
            viaPort = std::atoi(Field(f, 1).c_str());
        } else if (command == "audio") {
            SetAudioChoice(AudioChoice{"wav", Field(f, 1), Field(f, 2)});
        } else {
            taken = false;
        }
        Print({"answer", taken ? "yes" : "no", command});
    }
    xmpp.manager = nullptr;
    xmpp.client = nullptr;
    client.Stop();
    mediaServers = nullptr;
    SetMediaFactory(nullptr);
    return 0;
}
