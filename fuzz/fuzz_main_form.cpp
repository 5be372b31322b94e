// links: app
// The real main form on the headless window, logged in over a scripted
// server, driven by what its user and its server do: device keys, typed
// letters, taps and drags, time passing on a fake clock, and stanzas from
// the server (messages, presences, subscription requests, file offers,
// incoming voice and video calls, room messages, answers and error replies
// to what the form asked, the calling service's replies, the connection's
// end). After the input every key of the device is
// pressed once more, in turn, in whatever screen it left. Aborts on a crash
// or a sanitizer report (by the sanitizers themselves) and when, after
// that, the keys a user leaves a screen by (Back, the right soft key, the
// end key) do not bring the main form back; and after any key, when it did
// not do what the user meant (IntentOracle.h).
//
// Input: one byte of set-up (bit 0: the keys-only platform), then steps,
// each a byte and the argument bytes it asks for (see playStep). Most bytes
// are a key by themselves, and a key's own code (an arrow, Fire, Back, a
// digit, '*', '#') is that key, so that a key compared in the code is one
// byte of the input. Every input starts from the same state: the window as
// new, a new clock, form and user folder, the same home folder (a folder and
// two files), the contacts Ada (online) and Bob (offline) in the list.
//
// Deterministic: the session's connection thread only logs in; every later
// stanza is handed to the client on this thread, the call engine's events
// come through its stubs as its thread would post them, and a connection
// started again after the end waits without an answer. No network: the
// services are unnamed or on the discard port, HTTP has no back-end, the
// update check is answered in place, and no page opens in a browser.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include <unistd.h>

#include "app/AppStartup.h"
#include "app/MainForm.h"
#include "calls/NotificationSounds.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "data/ToolkitSettings.h"
#include "foundation/EventLoop.h"
#include "foundation/FakeClock.h"
#include "foundation/Folders.h"
#include "foundation/String.h"
#include "foundation/XmlElement.h"
#include "gui/EventScope.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/LangTable.h"
#include "gui/MainWindow.h"
#include "gui/NativeEdit.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "platform/gui/HeadlessWindow.h"
#include "platform/gui/WindowBackend.h"
#include "screens/ContactPresentation.h"
#include "screens/LinkOpener.h"
#include "xmpp/ScriptedTransport.h"

#include "fuzz/IntentOracle.h"

namespace {

constexpr size_t kMaxInput = 4096;
constexpr int kMaxSteps = 400;
constexpr int kWidth = 240;
constexpr int kHeight = 320;
const char kSelf[] = "alice@example.org/r";

// The keys whose code is not a byte of their own, by the byte's low bits.
const int kOtherKeys[] = {GuiKey::SoftLeft, GuiKey::SoftRight, GuiKey::Talk,
                          GuiKey::End,      GuiKey::AltSelect, GuiKey::Navigation,
                          GuiKey::VolumeUp, GuiKey::VolumeDown};

// Whether a byte is the code of a key: arrows, Fire, Back, digits, star, hash.
bool IsKeyCode(uint8_t b) {
    switch (b) {
        case GuiKey::Up:
        case GuiKey::Left:
        case GuiKey::Right:
        case GuiKey::Down:
        case GuiKey::Fire:
        case GuiKey::Back:
        case GuiKey::Star:
        case GuiKey::Pound:
            return true;
        default:
            return b >= '0' && b <= '9';
    }
}

// Who stanzas come from: a contact online, one offline, a stranger, a room.
// The one offline answers from a client of this program's make, so that once
// online with voice he is someone the calling service can call back.
const char* const kPeers[] = {"ada@example.org/r1", "bob@example.org/zelvorant",
                              "eve@example.net/x", "lounge@conference.example.org/Ada"};

const char* const kConditions[] = {
    "item-not-found", "service-unavailable", "remote-server-not-found", "remote-server-timeout",
    "forbidden",      "not-acceptable",      "resource-constraint",     "feature-not-implemented",
    "bad-request",
};

// What the server answers a request with, by the request's namespace: the
// service browser gets the room service and a proxy to show as rows, and the
// room service says it is one.
struct Answer {
    const char* xmlns;
    const char* payload;
};
const Answer kAnswers[] = {
    {"jabber:iq:roster",
     "<query xmlns='jabber:iq:roster'><item jid='ada@example.org' name='Ada' "
     "subscription='both'/><item jid='bob@example.org' name='Bob' subscription='both'/>"
     "</query>"},
    {"http://jabber.org/protocol/disco#items",
     "<query xmlns='http://jabber.org/protocol/disco#items'>"
     "<item jid='conference.example.org' name='Rooms'/>"
     "<item jid='proxy.example.org' name='Proxy'/>"
     "<item jid='ada@example.org' node='notes' name='Notes'/></query>"},
    {"http://jabber.org/protocol/disco#info",
     "<query xmlns='http://jabber.org/protocol/disco#info'>"
     "<identity category='conference' type='text' name='Rooms'/>"
     "<feature var='jabber:iq:register'/><feature var='jabber:iq:search'/>"
     "<feature var='http://jabber.org/protocol/muc'/></query>"},
    {"jabber:iq:register",
     "<query xmlns='jabber:iq:register'><instructions>Choose a nick</instructions>"
     "<username/><password/></query>"},
    {"jabber:iq:search",
     "<query xmlns='jabber:iq:search'><instructions>Find someone</instructions>"
     "<first/><last/><nick/></query>"},
    {"jabber:iq:version",
     "<query xmlns='jabber:iq:version'><name>Peer</name><version>1.0</version></query>"},
    {"vcard-temp",
     "<vCard xmlns='vcard-temp'><FN>Ada Lovelace</FN><NICKNAME>ada</NICKNAME></vCard>"},
};

// What the calling service's account says: a balance, the routes of a call
// and their prices, a wrong number, a refusal, the lists of SIP accounts, dial
// plans and providers, a record kept or removed, a callback's progress.
const char kServiceBot[] = "bot.example.org";
const char* const kServiceReplies[] = {
    "*Your current balance is:* 12.50; *auth cookie is:* c00k1e",
    "*Call to 5551234*\nvia *MORVELLINK* costs *0.0000,* USD\nvia *ROUTE2* costs *0.0150,* USD",
    "Wrong phone number",
    "Authentication failed: no credit",
    "get_sip_providers_processed\n7;ada;sip.example.org;5060;pw;1;5551234;0;1;ok\n",
    "getdialplans_processed\n5551234;555*;Ada;1;;;3;0\n",
    "get_voip_providers_processed\nAda;x\nBob;y\n",
    "set_sip_provider_processed id=8;",
    "set_dial_plan_processed id=4;",
    "remove_sip_provider_processed",
    "remove_dial_plan_processed",
    "Now talking. Cost = 0.02*",
    "Calling phone: 5551234 via ROUTE2 Cost = 0.02, ",
    "Charged time: 42 secs. Call cost: $0.03. Your balance: $12.47. Reason = EndedByRemoteUser*",
    "No providers found",
    "get_sip_providers_processed",
    "getdialplans_processed",
};

// The input, read a byte at a time; zeros once it is used up.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint8_t peek() const { return at_ < size_ ? data_[at_] : 0; }
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The screen before the main form, as a program's start-up leaves it.
class Desk : public Screen {};

// The program's start-up object, made before its main form as the program
// makes it: the settings menu's account page is its account host's, and so
// is the account page it opens in place of a main form stopped for good (log
// out). The new main form that an account confirmed with Connect asks for is
// this one shown again.
class Startup : public AppStartup {
  public:
    explicit Startup(FormManager* forms) : AppStartup(forms) {}
    void showMain(MainForm* form) { main_ = form; }
    void makeMainForm() override {
        if (main_ != nullptr) {
            main_->show(nullptr);
        }
    }
    void connectMainForm() override {}

  private:
    MainForm* main_ = nullptr;
};

// The process's one headless window, which each run's main window takes
// through a SharedWindow: a new window for each input cost a twentieth of
// the pass over the seeds (its picture's memory, mapped and filled white,
// and the soft-key bar's font, made and laid out again). Each run finds it
// as a new one would be: no events waiting, a white picture, no soft-key
// labels, an empty clipboard, not minimised.
class ProcessWindow {
  public:
    ProcessWindow() : window_(options()) {}

    HeadlessWindow& fresh() {
        while (window_.waitEvent(0)) {
        }
        window_.buffer().fill(0xFFFFFF);
        for (int key : {GuiKey::SoftLeft, GuiKey::SoftRight}) {
            window_.setSoftKeyLabel(key, std::u16string());
        }
        window_.setClipboardText(std::string());
        window_.setTextInputArea(-1, -1, 0, 0);
        window_.setTitle(options().title);
        window_.bringToFront();
        return window_;
    }

  private:
    static WindowOptions options() {
        WindowOptions options;
        options.kind = WindowOptions::Kind::Headless;
        options.width = kWidth;
        options.height = kHeight;
        return options;
    }

    HeadlessWindow window_;
};

// A run's window as its main window owns it: every call goes on to the
// process's window.
class SharedWindow : public WindowBackend {
  public:
    explicit SharedWindow(HeadlessWindow& window) : window_(window) {}
    PaintBuffer& buffer() override { return window_.buffer(); }
    void present() override { window_.present(); }
    std::optional<GuiEvent> waitEvent(int timeoutMs) override {
        return window_.waitEvent(timeoutMs);
    }
    void wake() override { window_.wake(); }
    void requestActivate() override { window_.requestActivate(); }
    std::string clipboardText() override { return window_.clipboardText(); }
    void setClipboardText(const std::string& text) override { window_.setClipboardText(text); }
    void setTextInputArea(int x, int y, int width, int height) override {
        window_.setTextInputArea(x, y, width, height);
    }
    void setSoftKeyLabel(int key, const std::u16string& label) override {
        window_.setSoftKeyLabel(key, label);
    }
    bool hasSoftKeyBar() const override { return window_.hasSoftKeyBar(); }
    void setTitle(const std::string& title) override { window_.setTitle(title); }
    void bringToFront() override { window_.bringToFront(); }
    void minimise() override { window_.minimise(); }

  private:
    HeadlessWindow& window_;
};

// One run: the toolkit, the form logged in, and the server's side.
class Run {
  public:
    Run(int platform, ProcessWindow& window) : loop_(clock_) {
        PlatformType = platform;
        headless_ = &window.fresh();
        window_ = std::make_unique<MainWindow>(std::make_unique<SharedWindow>(*headless_), loop_);
        forms_ = std::make_unique<FormManager>();
        TheFormManager = forms_.get();
        forms_->setNext(&desk_);
        startup_ = std::make_unique<Startup>(forms_.get());
        servers_ = std::make_unique<ServerCache>(UserFolder());
        form_ = std::make_unique<MainForm>(forms_.get(), clock_, *servers_);
        startup_->showMain(form_.get());
        // The update server answers that this version is the newest: a page
        // that offered a newer one would have its Download open a browser
        // and end the program.
        form_->updateSource = [] { return String("up_to_date"); };
        // A page the form opens in a browser is not opened, as on a machine
        // without one.
        form_->openUrl = [](const String&) { return -1; };
        form_->setUrlOpener([](const String&) { return -1; });
        server_ = std::make_shared<ScriptedTransport>();
        server_->SetEncrypted(true);
        server_->SetBlockingReads(true);
        server_->PushFeatures(
            "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>"
            "PLAIN</mechanism></mechanisms></stream:features>");
        server_->PushAnswer("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
        server_->PushFeatures("<stream:features><bind/></stream:features>");
        server_->PushAnswer(
            "<iq type='result' id='1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>" +
            String(kSelf) + "</jid></bind></iq>");
        server_->PushAnswer("<iq type='result' id='2'/>");
        XmppClient& client = form_->client();
        // The first connection logs in; one made again after the end waits
        // for ever (until the run ends), so no thread answers in between.
        client.SetTransportFactory([this](const TransportSetup&) -> std::unique_ptr<XmppTransport> {
            if (!connected_) {
                connected_ = true;
                return ScriptedTransport::Share(server_);
            }
            auto waiting = std::make_unique<ScriptedTransport>();
            waiting->SetBlockingConnect(true);
            return waiting;
        });
        client.SetSrvResolver([](const String&, String*, String*) { return -1; });
        client.Connect("Jabber", "alice@example.org", "alicepw", "", "TCP", "127.0.0.1", "9", "",
                       "", 1, 0, 0, "", "");
        if (!server_->WaitUntilBlocked(10000)) {
            std::fprintf(stderr, "the scripted login did not finish\n");
            std::abort();
        }
        settle();
        deliver(
            "<iq type='set' id='push1'><query xmlns='jabber:iq:roster'>"
            "<item jid='ada@example.org' name='Ada' subscription='both'/>"
            "<item jid='bob@example.org' name='Bob' subscription='both'/></query></iq>");
        deliver("<presence from='ada@example.org/r1'/>");
        // As the program shows it: with nothing behind it, Back there
        // minimises the window.
        form_->show(nullptr);
        round();
        answered_ = server_->SentCount();
        oracle_ = std::make_unique<IntentOracle>(*form_, *forms_, *headless_);
        const char* softKeys = std::getenv("ZEL_FUZZ_SOFT_KEYS");
        oracle_->checkSoftKeys(softKeys == nullptr || std::string(softKeys) != "0",
                               [this] { paintScreen(); });
    }

    ~Run() {
        form_.reset();
        startup_.reset();
        ShutdownSounds();
        forms_->setNext(&desk_);
        round();
        DeleteWaitPopup();
        TheFormManager = nullptr;
        forms_.reset();
        window_.reset();
        PlatformType = 0;
    }

    // What the screen census (main_form_screens.cpp) does beside the
    // inputs: it chooses a command of the main form as its menu item does,
    // has the server answer, presses a key, and reads what is on screen.
    FormManager& forms() { return *forms_; }
    bool ended() const { return window_->isClosed(); }
    void choose(int command) {
        form_->onCommand(command);
        round();
        settle();
    }
    void answer() { answerRequests(nullptr); }
    void pressKey(int key) { press(key); }

    // The steps of the input, in order; with ZEL_FUZZ_TRACE set, each
    // step's byte and the caption of the screen after it on standard error.
    void play(Input& input) {
        for (int step = 0; step < kMaxSteps && input.more(); ++step) {
            const uint8_t b = input.peek();
            playStep(input);
            trace(b);
        }
        paint();
    }

    // Each key of the device once more, one after another, from the state
    // the input left the user in: a fault behind one key of a screen shows
    // as soon as an input reaches that screen, without waiting for a
    // mutation to put that key there too. The first key meets the state
    // itself, and the input chooses it (any change to the input may change
    // it). A key that types and with it gives a field the keys (a list's
    // filter) is followed by Up and Down, which take them back and come
    // back to the row, so that the next key meets the screen as the first
    // did. The keys that leave come last.
    void pressEveryKey(const uint8_t* data, size_t size) {
        // After the digits; the keys that leave a screen after them all.
        static const int kOthers[] = {
            GuiKey::Star,       GuiKey::Pound,    GuiKey::Up,         GuiKey::Down,
            GuiKey::Left,       GuiKey::Right,    GuiKey::Fire,       GuiKey::AltSelect,
            GuiKey::Navigation, GuiKey::VolumeUp, GuiKey::VolumeDown, GuiKey::Talk,
            GuiKey::SoftLeft,   GuiKey::Back,     GuiKey::SoftRight,  GuiKey::End};
        constexpr size_t kLeaving = 3;
        constexpr size_t kCount = 10 + std::size(kOthers);
        constexpr size_t kTurning = kCount - kLeaving;
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < size; ++i) {
            hash = (hash ^ data[i]) * 16777619u;
        }
        for (size_t i = 0; i < kCount; ++i) {
            // The keys before the leaving ones in turn from the input's
            // choice; the leaving ones in their order.
            const size_t at = i < kTurning ? (hash + i) % kTurning : i;
            const int key = at < 10 ? static_cast<int>('0' + at) : kOthers[at - 10];
            NativeEdit* const edit = ActiveNativeEdit();
            press(key);
            trace(key);
            if (at < 12 && ActiveNativeEdit() != nullptr && ActiveNativeEdit() != edit) {
                for (int back : {GuiKey::Up, GuiKey::Down}) {
                    press(back);
                    trace(back);
                }
            }
        }
        paint();
    }

    // Back, the right soft key and the end key, a few times over, must
    // bring the main form back from wherever the input left the user; once
    // the user has logged out, the account page, from which the program
    // goes on only by a new sign-in, will do as well.
    void checkWayOut() {
        const int keys[] = {GuiKey::Back, GuiKey::Back,      GuiKey::Back, GuiKey::SoftRight,
                            GuiKey::Back, GuiKey::End,       GuiKey::Back, GuiKey::SoftRight,
                            GuiKey::Back, GuiKey::SoftRight, GuiKey::Back};
        const auto out = [this] {
            Screen* current = forms_->current();
            return current == form_.get() ||
                   (current != nullptr && current == startup_->accountForm());
        };
        for (int key : keys) {
            if (out()) {
                return;
            }
            press(key);
        }
        if (!out()) {
            std::fprintf(stderr, "no way back to the main form from \"%s\"\n", caption().c_str());
            std::abort();
        }
    }

  private:
    // What the bytes that are no key do, by their value modulo kEvents;
    // each reads the argument bytes it names.
    enum Event : uint8_t {
        kMessage,       // peer, text
        kPresence,      // peer, show
        kSubscribe,     // peer
        kFileOffer,     // peer, size
        kIncomingCall,  // peer
        kCallEnds,      // reason
        kRoomMessage,   // text
        kAnswer,        // the server answers every request still open
        kErrorReply,    // condition: the server refuses every request still open
        kMessageError,  // peer, condition
        kDisconnect,
        kServiceReply,  // which reply
        kEvents
    };

    // A byte that is a key's code presses it; 0x60-0x7f the other keys;
    // 0x80-0x9f types a letter (or a space, '.', '@'); 0xa0-0xaf lets time
    // pass, 2^n seconds; 0xb0-0xbf taps at the next two bytes, 0xc0-0xc7
    // drags between the next four; any other byte is a server's event.
    void playStep(Input& input) {
        const uint8_t b = input.next();
        if (IsKeyCode(b)) {
            press(b);
        } else if (b >= 0x60 && b < 0x80) {
            press(kOtherKeys[b % std::size(kOtherKeys)]);
        } else if (b >= 0x80 && b < 0xa0) {
            const int letter = b - 0x80;
            headless_->injectText(
                std::u16string(1, letter < 26 ? static_cast<char16_t>(u'a' + letter)
                                              : static_cast<char16_t>(u" .@-_/"[letter - 26])));
            round();
        } else if (b >= 0xa0 && b < 0xb0) {
            for (int second = 1 << (b & 7); second > 0; --second) {
                clock_.advance(MainForm::kTickMs);
                round();
                settle();
            }
        } else if (b >= 0xb0 && b < 0xc0) {
            const int x = across(input.next());
            headless_->injectTap(x, down(input.next()));
            round();
        } else if (b >= 0xc0 && b < 0xc8) {
            const int x0 = across(input.next());
            const int y0 = down(input.next());
            const int x1 = across(input.next());
            const int y1 = down(input.next());
            headless_->injectPen(GuiEvent::Type::PenDown, x0, y0);
            headless_->injectPen(GuiEvent::Type::PenMove, (x0 + x1) / 2, (y0 + y1) / 2);
            headless_->injectPen(GuiEvent::Type::PenMove, x1, y1);
            headless_->injectPen(GuiEvent::Type::PenUp, x1, y1);
            round();
        } else {
            serverEvent(static_cast<Event>(b % kEvents), input);
        }
    }

    void serverEvent(Event event, Input& input) {
        switch (event) {
            case kMessage: {
                const char* from = peer(input.next());
                deliver(std::string("<message type='chat' from='") + from + "' to='" + kSelf +
                        "'><body>" + text(input.next()) + "</body></message>");
                break;
            }
            case kPresence: {
                const char* from = peer(input.next());
                // The last one announces voice and video, which the call
                // menu's rate and route commands need.
                static const char* const kShows[] = {
                    "",
                    "<show>away</show>",
                    "<show>dnd</show><status>Busy</status>",
                    "<show>xa</show>",
                    "<show>chat</show><status>Hi</status>",
                    "<c xmlns='http://jabber.org/protocol/caps' ext='voice-v1 video-v1'/>",
                };
                const uint8_t b = input.next();
                if (b % 7 == 6) {
                    deliver(std::string("<presence type='unavailable' from='") + from + "'/>");
                } else {
                    deliver(std::string("<presence from='") + from + "'>" + kShows[b % 7] +
                            "</presence>");
                }
                break;
            }
            case kSubscribe: {
                const std::string from = bare(peer(input.next()));
                deliver("<presence type='subscribe' from='" + from + "'/>");
                break;
            }
            case kFileOffer: {
                const char* from = peer(input.next());
                const std::string size = std::to_string(1u << (input.next() % 31));
                const std::string sid = std::to_string(++serial_);
                deliver("<iq type='set' id='offer" + sid + "' from='" + from +
                        "'><si xmlns='http://jabber.org/protocol/si' id='s" + sid +
                        "' profile='http://jabber.org/protocol/si/profile/file-transfer'><file "
                        "xmlns='http://jabber.org/protocol/si/profile/file-transfer' "
                        "name='notes.txt' size='" +
                        size +
                        "'/><feature xmlns='http://jabber.org/protocol/feature-neg'><x "
                        "xmlns='jabber:x:data' type='form'><field var='stream-method' "
                        "type='list-single'><option><value>http://jabber.org/protocol/ibb"
                        "</value></option></field></x></feature></si></iq>");
                break;
            }
            case kIncomingCall: {
                // Bit 2 of the peer's byte makes it a video call.
                const uint8_t b = input.next();
                callPeer_ = peer(b);
                const std::string id = "c" + std::to_string(++serial_);
                if ((b & 4) != 0) {
                    form_->stubs().onVornixIncomingVideoCall(id.c_str(), callPeer_.c_str());
                } else {
                    form_->stubs().onVornixIncomingCall(id.c_str(), callPeer_.c_str());
                }
                settle();
                break;
            }
            case kCallEnds:
                form_->stubs().onVornixReleasedCall(("c" + std::to_string(serial_)).c_str(),
                                                    callPeer_.c_str(), input.next() % 4, 0);
                settle();
                break;
            case kRoomMessage:
                deliver(std::string("<message type='groupchat' from='") + kPeers[3] + "'><body>" +
                        text(input.next()) + "</body></message>");
                break;
            case kAnswer:
                answerRequests(nullptr);
                break;
            case kErrorReply:
                answerRequests(kConditions[input.next() % std::size(kConditions)]);
                break;
            case kMessageError: {
                const char* from = peer(input.next());
                const char* condition = kConditions[input.next() % std::size(kConditions)];
                deliver(std::string("<message type='error' from='") + from +
                        "'><body>hello</body><error type='cancel'><" + condition +
                        " xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
                break;
            }
            case kDisconnect:
                form_->stubs().onXmppClose();
                settle();
                break;
            case kServiceReply:
                deliver(std::string("<iq type='set' id='svc") + std::to_string(++serial_) +
                        "' from='" + kServiceBot + "'><morvellink><body>" +
                        kServiceReplies[input.next() % std::size(kServiceReplies)] +
                        "</body></morvellink></iq>");
                break;
            case kEvents:
                break;
        }
    }

    // With ZEL_FUZZ_TRACE set, a step's byte (or an added key's code) and
    // the screen after it, on standard error.
    void trace(int code) const {
        static const bool on = std::getenv("ZEL_FUZZ_TRACE") != nullptr;
        if (on) {
            Screen* current = forms_->current();
            std::fprintf(stderr, "%02x: %s (%s)\n", code, caption().c_str(),
                         current != nullptr ? typeid(*current).name() : "");
        }
    }

    // The current screen's caption; "main form" for the main form.
    std::string caption() const {
        Screen* current = forms_->current();
        if (current == form_.get()) {
            return "main form";
        }
        return current != nullptr ? current->caption().toUtf8Bytes() : "nothing";
    }

    static int across(uint8_t b) { return b * kWidth / 256; }
    static int down(uint8_t b) { return b * kHeight / 256; }
    static const char* peer(uint8_t b) { return kPeers[b % std::size(kPeers)]; }
    static std::string bare(const std::string& jid) { return jid.substr(0, jid.find('/')); }
    static std::string text(uint8_t b) {
        static const char* const kTexts[] = {
            "Hi",
            "A longer line of text that wraps over more than one row of the list",
            "http://example.org/page",
            ":-) :-(",
            "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
            ""};
        return kTexts[b % std::size(kTexts)];
    }

    void press(int key) {
        const size_t sent = server_->SentCount();
        oracle_->before(key);
        // A touch device takes digits, star and hash as typed characters.
        const bool typed = PlatformType != PlatformSmartPhone &&
                           ((key >= '0' && key <= '9') || key == '*' || key == '#');
        if (typed) {
            headless_->injectText(std::u16string(1, static_cast<char16_t>(key)));
        } else {
            headless_->injectKey(key);
        }
        round();
        settle();
        oracle_->after(key, server_->SentSince(sent));
    }

    // One round of the window's loop as pump(0) runs it, but without its
    // paint: a paint cost more than the rest of a key, and the picture is
    // looked at only where a check compares it and when the input ends.
    void round() {
        runDue();
        if (window_->isClosed()) {
            return;
        }
        while (std::optional<GuiEvent> event = headless_->waitEvent(0)) {
            window_->dispatch(*event);
            if (window_->isClosed()) {
                break;
            }
        }
        runDue();
    }

    void runDue() {
        EventScope scope;
        loop_.runDueTimers(clock_.nowMs());
        loop_.runPosted();
    }

    // Paints the screen, as the window does when a round asked for it, and
    // the soft-key bar, which draws its labels when it is looked at.
    void paint() {
        if (!window_->isClosed()) {
            window_->paintNow();
            headless_->softKeyBar();
        }
    }

    // The screen alone, for the checks that read its picture.
    void paintScreen() {
        if (!window_->isClosed()) {
            window_->paintNow();
        }
    }

    // Hands a stanza to the client as its connection would, and runs what
    // it posted.
    void deliver(const std::string& stanza) {
        const String text = String::fromUtf8Bytes(stanza);
        XmlView view;
        view.Init(text.c_str(), 0, text.length());
        form_->client().OnElement(view);
        settle();
    }

    // Runs what the client and the engine posted.
    void settle() {
        for (CallQueue* queue : {&form_->callQueue(), &form_->rosterQueue(), &form_->callQueue()}) {
            queue->moveIncoming();
            while (queue->runOne(*form_)) {
            }
        }
        round();
    }

    // Answers each request the form sent since the last answer: a result
    // with what kAnswers holds for its namespace, or the error condition.
    void answerRequests(const char* condition) {
        const std::vector<String> sent = server_->SentSince(answered_);
        std::vector<std::string> replies;
        for (const String& each : sent) {
            const std::string stanza = each.toUtf8Bytes();
            if (stanza.rfind("<iq", 0) != 0 || stanza.find("type='result'") != std::string::npos ||
                stanza.find("type='error'") != std::string::npos) {
                continue;
            }
            const std::string id = attribute(stanza, "id");
            std::string to = attribute(stanza, "to");
            std::string reply = "<iq id='" + id + "'" + (to.empty() ? "" : " from='" + to + "'");
            if (condition != nullptr) {
                reply += std::string(" type='error'><error type='cancel'><") + condition +
                         " xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
            } else {
                reply += " type='result'>";
                for (const Answer& answer : kAnswers) {
                    if (stanza.find(std::string("'") + answer.xmlns + "'") != std::string::npos) {
                        reply += answer.payload;
                        break;
                    }
                }
                reply += "</iq>";
            }
            replies.push_back(reply);
        }
        answered_ += sent.size();
        for (const std::string& reply : replies) {
            deliver(reply);
        }
    }

    static std::string attribute(const std::string& stanza, const std::string& name) {
        const size_t end = stanza.find('>');
        for (const char quote : {'\'', '"'}) {
            const std::string key = " " + name + "=" + quote;
            const size_t at = stanza.find(key);
            if (at != std::string::npos && at < end) {
                const size_t from = at + key.size();
                return stanza.substr(from, stanza.find(quote, from) - from);
            }
        }
        return std::string();
    }

    FakeClock clock_{1000};
    EventLoop loop_;
    HeadlessWindow* headless_ = nullptr;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<FormManager> forms_;
    Desk desk_;
    std::unique_ptr<Startup> startup_;
    std::unique_ptr<ServerCache> servers_;
    std::shared_ptr<ScriptedTransport> server_;
    std::unique_ptr<MainForm> form_;
    std::unique_ptr<IntentOracle> oracle_;
    bool connected_ = false;
    size_t answered_ = 0;  // how many sent stanzas the server has looked at
    int serial_ = 0;
    std::string callPeer_ = kPeers[0];
};

// The process-wide set-up: texts, pictures, the contact presentation, a
// user folder of its own and the window.
struct Process {
    Process() {
        // In memory where the system offers it: the form saves its settings
        // with a flush to the disk, which cost more than the rest of an input.
        std::error_code error;
        const std::filesystem::path memory("/dev/shm");
        const std::filesystem::path base = std::filesystem::is_directory(memory, error)
                                               ? memory
                                               : std::filesystem::temp_directory_path();
        root = base / ("zel-fuzz-main-form-" + std::to_string(::getpid()));
        folder = (root / "user").string() + "/";
        // The home folder, where the file browser opens, holds the same
        // files for every input: a folder and a file to choose.
        const std::filesystem::path home = root / "home";
        std::filesystem::create_directories(home / "Documents", error);
        for (const auto& [name, bytes] : {std::pair{"notes.txt", "A few words to send.\n"},
                                          {"Documents/letter.txt", "Dear Ada\n"}}) {
            if (FILE* file = std::fopen((home / name).c_str(), "wb")) {
                std::fputs(bytes, file);
                std::fclose(file);
            }
        }
        ::setenv("HOME", (home.string() + "/").c_str(), 1);
        // What outside libraries keep for themselves goes beside it.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
            ::setenv(name, (root / "outside").c_str(), 1);
        }
        // Sound goes to SDL's silent driver: the machine's sound cards, and
        // what their library keeps until the process ends, are no part of an
        // input.
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        SetAssetsFolder(String(ZEL_SOURCE_DIR "/assets/"));
        // Nor does a link of a form.
        SetFormLinkOpener([](const String&) { return -1; });
        UseContactPresentation();
        LoadLanguage("en");
        // Every service the form may reach for is unnamed, so nothing is
        // looked up or dialled.
        for (const char* key :
             {"ServiceDomain", "ConferenceServiceHost", "DefaultStunHost", "DefaultTurnHost",
              "RemoteLogHost", "UpdateServiceUrl", "PublicAddressEcho", "HttpBindEndpoint"}) {
            Endpoints::Set(key, "");
        }
        Endpoints::Set("OwnGatewayJid", "example.org");
        // Calls to numbers go to the calling service as stanzas.
        Endpoints::Set("ServiceDomain", "call.example.org");
        Endpoints::Set("ProductDomain", "example.org");
        // The calling service's account answers as a stanza of the input.
        Endpoints::Set("ServiceBotJid", kServiceBot);
        window.emplace();
    }
    ~Process() {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    // The user folder empty again, and the settings as a new user's.
    void fresh() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        std::filesystem::create_directories(folder, error);
        SetUserFolder(String::fromUtf8Bytes(folder));
        settings = Settings();
        // The account the form signs in with, as a user's settings hold it.
        settings.account = "Jabber";
        settings.username = "alice@example.org";
        settings.password = "alicepw";
        settings.phone = "15551234567";
        settings.historyEnable = false;
        settings.avatarsEnable = false;
        settings.hideSearchBoxNew = true;
        ApplyToolkitSettings(settings);
    }

    std::filesystem::path root;
    std::string folder;
    std::optional<ProcessWindow> window;
};

}  // namespace

// An input that opens a screen for the first time fills the program's caches
// (its pictures and texts) and so allocates more than it frees: libFuzzer
// would run each such input again under a leak check, which cost a third of
// the pass over the seeds. The leak check at the process's end still looks.
// An input here sets some 55,000 features; weighing each of them by its
// rarity after every input took more than half of the time an input takes.
// Flags given on the command line come later and win.
// The address checker records the call stack of every allocation; the
// default depth of 30 frames cost an eighth of the pass over the seeds. Four
// still name the allocating code and its callers, and
// ASAN_OPTIONS=malloc_context_size=30 gives the whole stack when a found
// input is run again.
extern "C" const char* __asan_default_options() {
    return "malloc_context_size=4";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static char noLeakRuns[] = "-detect_leaks=0";
    static char unweighed[] = "-entropic=0";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, {noLeakRuns, unweighed});
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) {
        return 0;
    }
    static Process process;
    process.fresh();
    Input input(data, size);
    const int platform = (input.next() & 1) != 0 ? PlatformSmartPhone : PlatformPocketPC;
    Run run(platform, *process.window);
    run.play(input);
    run.pressEveryKey(data, size);
    run.checkWayOut();
    return 0;
}
