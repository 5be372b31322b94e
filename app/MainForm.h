#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/CallQueue.h"
#include "app/Connector.h"
#include "app/ContactRecords.h"
#include "app/EventBodies.h"
#include "app/EventStubs.h"
#include "app/RunningRequest.h"
#include "app/TickDuties.h"
#include "calls/VornixManager.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "screens/FormCommandSink.h"
#include "xmpp/XmppClient.h"

class AddContactForm;
class ChatPanel;
class Font;
class NoticeListPanel;
class GatewayAccountScreen;
class PhoneBookImport;
struct SoundSettings;
struct ContactResource;
class CallForm;
class CaptchaForm;
class ChatPanel;
class Clock;
class ContactConfirmForm;
class ContactInfoForm;
class DiscoServersForm;
class FileBrowserForm;
class FileOfferForm;
class GroupChoiceForm;
class HintBalloon;
class IncomingCallForm;
class InfoForm;
class InputDialog;
class JoinRoomForm;
class MemberListForm;
class RosterListPanel;
class SelectForm;
class SendFileForm;
class ServerCache;
class UpdateForm;
class VCardForm;
class VideoCallForm;
class XDataForm;
struct JoinedRoom;
struct RosterItemInfo;

// The application's controller and its main screen: the contact list and the
// chat tabs, the owner of the XMPP client and of the call engine, the owner
// of every other form the application opens, and the holder of one session's
// state. At most one exists; ShowMainForm replaces it.
//
// It lives on the GUI thread. The client's and the engine's events arrive on
// their own threads at the stubs, which post them to the two call queues; the
// tick (timer 101) runs them here, through the EventBodies overrides. The
// teardown ends the stubs (a back-off wait wakes), stops the session and
// destroys the engine before the queues go, so no late call can reach a
// freed form, nor a new form reach an old one's calls.
//
// Features add their members and methods here and their bodies in files of
// their own (MainForm_Contacts.cpp and so on).
class MainForm : public Form,
                 public EventBodies,
                 public TickHost,
                 public ConnectorHost,
                 public StubServices {
  public:
    // The timers of the form; TickDuties names those it runs.
    static constexpr int kStatusClearTimer = 105;
    static constexpr int kCommandTimer106 = 106;
    static constexpr int kCommandTimer107 = 107;
    static constexpr int kUpdatePollTimer = 108;
    static constexpr int kTickMs = 1000;
    static constexpr int kGatewayProbeMs = 180000;
    static constexpr int kBotPresenceMs = 900000;

    // The service screens of the screen stack.
    enum StackKind {
        kNoScreen = -1,
        kServerList = 1,
        kServiceBrowser = 2,
        kCommandForm = 3,
        kRegistrationForm = 4,
        kSearchForm = 5,
        kSearchResult = 6,
    };
    using StackEntry = std::pair<Form*, int>;

    // clock: where the form's time rules read the time (a fake in tests).
    // servers: the cached server list of the own service.
    explicit MainForm(FormManager* formManager);
    MainForm(FormManager* formManager, const Clock& clock, ServerCache& servers);
    ~MainForm() override;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // --- Connection ---
    void connect() { connector_.connect(); }
    // Stops for good: no reconnect follows.
    void disconnect() { connector_.disconnect(); }
    int connectionState() const { return shared_.state; }
    XmppClient& client() { return client_; }
    VornixManager& engine() { return engine_; }
    Connector& connector() { return connector_; }
    ConnectionShared& shared() { return shared_; }
    EventStubs& stubs() { return stubs_; }
    CallQueue& callQueue() { return callQueue_; }
    CallQueue& rosterQueue() { return rosterQueue_; }
    TickDuties& duties() { return duties_; }

    // --- Owned forms and the screen stack ---
    // Deletes every owned form; any number of times.
    void closeSubForms(int ignored = 0);
    // A service form, owned until closeSubForms.
    void addServiceForm(std::unique_ptr<Form> form) { serviceForms_.push_back(std::move(form)); }
    // A null form is ignored.
    void pushScreen(Form* form, int kind);
    void popScreen();
    // (this form, kNoScreen) when the stack is empty.
    StackEntry topStackEntry();
    int stackSize() const { return static_cast<int>(screenStack_.size()); }

    // --- Timers (TimerTarget of the form) ---
    void onTimer(int baseId, std::int64_t instance) override;

    // --- Hooks of the construction, filled by later features ---
    // The device's phone book enters the contact map when show is on.
    void importPhoneBook(bool show);
    // Every bookmarked room gets its contact-list entry and is joined where
    // its bookmark asks for it.
    void restoreBookmarkedRooms() {}

    // --- Views, bars and owned forms ---
    // The contact-list view of a group name, made when missing; the empty
    // name holds all contacts. The filtered view gives the filter results.
    RosterListPanel* groupView(const String& name);
    TabStrip* groupTabs() { return getHeader(); }
    TabStrip* chatTabs() { return chatTabs_; }
    EditField& filterField() { return filterField_; }
    RosterListPanel* filterResults() { return filterResults_.get(); }
    int filterBarHeight() const { return filterBarHeight_; }
    HintBalloon* noticeBalloon() { return noticeBalloon_.get(); }
    CaptchaForm* captchaForm() { return captchaForm_.get(); }
    // Puts a view owned elsewhere (a group view, a chat view) in the
    // content slot; the form's own panel comes back for the teardown.
    void showView(ListPanel* view);

    // --- Event bodies handled here: the connection's ---
    void rpcOnXmppError(RpcCall& call) override;
    void rpcOnXmppOpenConnection(RpcCall& call) override;
    void rpcOnXmppConnect(RpcCall& call) override;
    void rpcOnXmppReady(RpcCall& call) override;
    void rpcOnXmppAuthFailed(RpcCall& call) override;
    void rpcOnXmppClose(RpcCall& call) override;
    void rpcOnXmppGoogleTokenSuccess(RpcCall& call) override;
    void rpcOnXmppErrorUserCancel(RpcCall& call) override;
    void rpcOnXmppGoogleCaptcha(RpcCall& call) override;
    void rpcOnXmppSrvResolved(RpcCall& call) override;
    void rpcOnXmppOpenConnectionFailed(RpcCall& call) override;
    void rpcConnect(RpcCall& call) override;

    // --- TickHost ---
    bool sessionConnected() override;
    int ownShow() override;
    String ownStatusText() override;
    int ownPriority() override;
    void sendPresence(int show, const String& text, int priority) override;
    void removeNotice(int serial) override;
    void showStatus(const String& text) override;
    void showColouredStatus(const String& text, std::uint32_t colour) override;
    void repaintIfDirty() override;
    bool callEstablished() override;
    void playPendingSound() override;
    std::int64_t sessionBytesReceived() override;
    std::uint32_t pingState() override;
    void setPingState(std::uint32_t state) override;
    int nextStanzaId() override;
    void sendStanza(const String& text) override;
    bool inBandSendRunning() override { return inBandSendRunning_; }
    void reportBrokenConnection() override;
    void sendProbe(const String& jid) override;
    void sendDirectedPresence(const String& jid) override;
    std::int32_t nowSeconds() override;

    // --- ConnectorHost ---
    void connectSession(const String& transport, const String& captchaToken,
                        const String& captchaAnswer, bool skipRoster) override;
    void stopSession() override;
    void showProgress(const String& text, bool onNoticeBar) override;
    void stopWaitPopup() override;
    void showAccountForm(int langId) override;
    void activateMainForm() override;
    void sendInitialPresence(int show, const String& text, int priority) override;
    void findBytestreamProxy() override;
    void announceOwnAvatar(const String& hash) override;
    void requestOwnAvatar(const String& hash) override;
    void endCurrentCall() override;
    bool showCaptcha(const String& token) override;
    void saveSettings() override;
    bool dataConnectionUp() override;
    void recheckDataConnection() override;
    NetworkGuid internetDestination() override;
    void setNetworkDestination(const NetworkGuid& destination) override;
    std::int64_t wireBytesReceived() override;
    std::int64_t wireBytesSent() override;
    std::int64_t payloadBytesReceived() override;
    std::int64_t payloadBytesSent() override;
    void resetTrafficCounters() override;
    int fetchServerAddresses(const String& url, std::vector<HostPort>& hosts) override;
    void abortFetch() override;

    // --- StubServices (recheckDataConnection above serves both) ---
    bool avatarsEnabled() override;
    String storeAvatar(const String& base64) override;
    void stopSound() override;
    void setLoudspeaker(bool on) override;
    void setVolume(int percent) override;
    void sendJingleIqResult(const String& iqId, const String& to) override;
    void sendJingleIq(const String& to, const String& payload) override;
    String ownJid() override;

    // --- Contacts: roster, presence and subscriptions ---
    void rpcOnXmppRoster(RpcCall& call) override;
    void rpcOnRosterUpdateContact(RpcCall& call) override;
    void rpcOnXmppPresence(RpcCall& call) override;
    void rpcOnXmppSubscribe(RpcCall& call) override;
    void rpcOnXmppSharedStatus(RpcCall& call) override;
    // The record of a JID (any case, with or without resource); null.
    RosterItemInfo* findContact(const String& jid);
    // Where a chat with contact writes to: the chosen or last resource while
    // the contact still has it, else its bare JID; empty for no contact.
    String chatTargetJid(ChatPanel* view, RosterItemInfo* contact);
    // Ascending, best last; empty without a resource map.
    std::vector<ContactResource> contactResources(const RosterItemInfo* contact);
    // The contact's rows, and the caption when its chat is current.
    void refreshContact(RosterItemInfo* contact);
    void onSubscriptionRequest(RosterItemInfo* contact);
    void onContactPresence(RosterItemInfo* contact);
    void renameContact(RosterItemInfo* contact, const String& name);
    void setContactGroup(RosterItemInfo* contact, const String& group);
    void addUnread(RosterItemInfo* contact);
    void addRoomTraffic(RosterItemInfo* contact);
    // Takes the record out of the contact map and everything that names it
    // (rows, chat view, current, composing and form contacts), then deletes
    // it; nothing for a key without a record.
    void removeContactRecord(const String& key);
    const std::map<String, RosterItemInfo*>& contacts() const { return contacts_; }
    ContactRecords& contactRecords() { return contactRecords_; }
    // A gateway's login screen with a notice (an empty one for the user's
    // own choice).
    void openGatewayAccount(const String& gateway, const String& notice);
    GatewayAccountScreen& gatewayScreen();
    // --- End of contacts ---

    // --- Contact-list views, tabs and filter ---
    void addToRoster(RosterItemInfo* contact);
    void updateFilteredRow(RosterItemInfo* contact);
    RosterItemInfo* selectedContact();
    void applyFilter();
    void closeFilter();
    void setFilterMode(bool on);
    void setFilterInputActive(bool active);
    bool filterMode() const { return filterMode_; }
    bool filterInputActive() const { return filterInputActive_; }
    RosterListPanel* filteredView() const { return filteredView_; }
    const String& currentGroup() const { return currentGroup_; }
    // Posts the rebuild of every view and tab strip to the next tick.
    void reload();
    void rpcReload(RpcCall& call) override;
    void onListSelect(WidgetHost* source);
    void onSelectionChanged(WidgetHost* panel) override { onListSelect(panel); }
    // Whether a contact shows under the lower-cased filter text.
    static bool FilterMatches(const String& name, const String& key, const String& filter);
    // --- End of views ---

    // --- Chats ---
    // The chat input's text-changed command.
    static constexpr int kChatTypingCommand = 51401;
    int onCommand(int id) override;
    void rpcOnXmppMessage(RpcCall& call) override;
    void rpcOnXmppComposeMessageStart(RpcCall& call) override;
    void rpcOnXmppComposeMessageStop(RpcCall& call) override;
    void rpcOnXmppErrorMessage(RpcCall& call) override;
    void showIncomingMessage(RosterItemInfo* contact, const String& body);
    void showOutgoingMessage(RosterItemInfo* contact, const String& text);
    ChatPanel* openChat(RosterItemInfo* contact);
    void setActiveChat(RosterItemInfo* contact);
    void activateTab(const String& group, RosterItemInfo* contact);
    void onChatTyping(EditField* field);
    void updateCaption();
    bool isChatAtEnd(ChatPanel* view);
    void addInfoLine(ChatPanel* view, const String& text);
    void notifyNewMessage(NoticeListPanel* view, const String& text, int command,
                          RosterItemInfo* contact);
    RosterItemInfo* currentChatContact() const { return currentChatContact_; }
    ChatPanel* currentChatView() const { return currentChatView_; }
    RosterItemInfo* composingContact() const { return composingContact_; }
    // The contact's view, or null; makes none.
    ChatPanel* chatViewOf(const RosterItemInfo* contact) const;
    // The nick the selected line of a room view names (its speaker, or who
    // joined or changed nick); empty when none.
    String selectedLineNick(ChatPanel* view);
    // The "#" and "@" words of the selected line, each sorted, once.
    void collectLineTags(ChatPanel* view, std::vector<String>& hashes, std::vector<String>& ats);
    // The short form of a sender's name in a chat line.
    static String ShortName(const String& displayName, int screenWidth, const Font& font);
    // --- End of chats ---

    // --- Call control ---
    // Calls, answers and hang-ups through the engine, the call screens and
    // alerts, and one information line per call event in the peer's chat.
    // The commands the call screens and alerts send back.
    static constexpr int kAcceptVoiceCall = 51179;
    static constexpr int kRejectVoiceCall = 51180;
    static constexpr int kAcceptVideoCall = 51309;
    static constexpr int kRejectVideoCall = 51310;
    static constexpr int kHangUpVoiceCall = 51284;
    static constexpr int kHangUpVideoCall = 51314;
    static constexpr int kRedialVoiceCall = 51287;
    static constexpr int kRedialVideoCall = 51316;
    static constexpr int kLeaveCallScreen = 51285;
    static constexpr int kCallDtmf = 51202;
    static constexpr int kCallLoudspeaker = 51205;
    // A null contact does nothing.
    void placeVoiceCall(RosterItemInfo* contact);
    void placeVideoCall(RosterItemInfo* contact);
    // Start the engine call to the call contact (also the redials).
    void startVoiceCall();
    void startVideoCall();
    // The full JID to call: the best resource with the flag, or the contact
    // itself when it has no resources and the flag; else empty.
    String pickVoiceResource(const RosterItemInfo* contact);
    String pickVideoResource(const RosterItemInfo* contact);
    // 0 none, 1 calling, 2 accepted, 3 established; the voice-call screen
    // follows (not to 3 while a phone call waits for the service).
    void setCallState(int state);
    int callState() const { return callState_; }
    bool phoneCallPending() const { return phoneCallPending_; }
    RosterItemInfo* callContact() const { return callContact_; }
    CallForm* callForm() const { return callForm_.get(); }
    VideoCallForm* videoCallForm() const { return videoCallForm_.get(); }
    IncomingCallForm* incomingCallForm() const { return incomingCallForm_.get(); }
    IncomingCallForm* incomingVideoCallForm() const { return incomingVideoCallForm_.get(); }
    const std::vector<RosterItemInfo*>& temporaryContacts() const { return temporaryContacts_; }
    // The call commands; true when id is one of them.
    bool handleCallCommand(int id);
    void rpcOnVornixOutgoingCall(RpcCall& call) override;
    void rpcOnVornixOutgoingVideoCall(RpcCall& call) override;
    void rpcOnVornixIncomingCall(RpcCall& call) override;
    void rpcOnVornixIncomingVideoCall(RpcCall& call) override;
    void rpcOnVornixIncomingAccepted(RpcCall& call) override;
    void rpcOnVornixIncomingEstablished(RpcCall& call) override;
    void rpcOnVorinxReleasedCall(RpcCall& call) override;
    void rpcOnVornixInterrupt(RpcCall& call) override;
    void rpcOnVornixVideoError(RpcCall& call) override;
    void rpcOnVornixAudioInputError(RpcCall& call) override;
    // StubServices: an incoming session element, to the engine on the
    // connection thread.
    void jingleSession(const String& text, const String& iqId, const String& from,
                       const String& to) override;
    // --- End of call control ---

  private:
    // The contact map as the phone-book import and the gateways add to it.
    class Records : public ContactRecords {
      public:
        explicit Records(MainForm& form) : form_(form) {}
        RosterItemInfo* findRecord(const String& key) override;
        RosterItemInfo& enterRecord(std::unique_ptr<RosterItemInfo> record) override;
        void recordChanged(RosterItemInfo& record) override { form_.refreshContact(&record); }

      private:
        MainForm& form_;
    };
    // Lends a panel owned elsewhere to the form's content slot.
    void showContent(ListPanel* panel);
    // Whether the contact is listed in the view of that name.
    bool listedIn(const RosterItemInfo* contact, const String& viewName) const;
    bool listable(const RosterItemInfo* contact) const;
    // Brings the contact's row in view in line: kept, added or removed.
    bool placeRow(RosterListPanel* view, const RosterItemInfo* contact, bool listed);
    String filterText();
    void rebuildTabStrips();
    // A new record in the contact map: key, the full JID as received, the
    // name and kind that JID gives.
    RosterItemInfo& enterNewRecord(const String& key, const String& fullJid);
    // The typing notice of the sender of call, on or off.
    void showTyping(RpcCall& call, bool on);
    // The sound volumes of the settings.
    static SoundSettings CurrentSoundSettings();
    // The seconds the notices count in (the form's clock).
    std::int32_t clockSeconds() const;

    void importConferences();
    void setUpFilter();
    void startTimers();
    void stopTimers();

    const Clock& clock_;
    ServerCache& servers_;
    // The commands of the forms this one opens come back to onCommand.
    FormCommandSink commandSink_{*this};
    // The server-list thread's page request, for abortFetch.
    RunningRequest fetch_;

    // Members in the order of construction; the queues, the shared state and
    // the stubs come before the client and the engine that report to them,
    // so those go first. Everything is GUI thread only unless it says so.
    bool registrationSubmitted_ = false;
    RosterItemInfo* callContact_ = nullptr;  // not owned
    String versionRequestJid_;
    bool versionRequested_ = false;
    EditField filterField_;
    std::unique_ptr<RosterListPanel> filterResults_;
    int filterBarHeight_ = 0;
    bool filterMode_ = false;
    bool filterInputActive_ = false;
    RosterListPanel* filteredView_ = nullptr;  // not owned
    std::unique_ptr<HintBalloon> noticeBalloon_;
    bool phoneBookShown_ = false;
    bool rebuilding_ = false;
    RosterItemInfo* composingContact_ = nullptr;  // not owned
    // Owned; the shown one is lent to the form's content slot.
    std::map<String, RosterListPanel*> groupViews_;
    // Owned records, keyed by lower-cased bare JID.
    std::map<String, RosterItemInfo*> contacts_;
    String vCardTargetJid_;
    // Owned, keyed by room JID.
    std::map<String, JoinedRoom*> joinedRooms_;

    // The queues and what the worker threads share with the GUI thread
    // (each member of ConnectionShared says how it is guarded).
    CallQueue callQueue_;
    CallQueue rosterQueue_;
    ConnectionShared shared_;
    bool inBandSendRunning_ = false;
    bool gatewaySoundPlayed_[4] = {false, false, false, false};
    EventStubs stubs_;
    XmppClient client_;
    VornixManager engine_;
    Connector connector_;
    TickDuties duties_;
    String currentGroup_;

    // Owned forms, one of each kind; closeSubForms gives the order they go.
    std::unique_ptr<CaptchaForm> captchaForm_;
    std::unique_ptr<SendFileForm> sendFileForm_;
    std::unique_ptr<InputDialog> inputDialog_;
    std::unique_ptr<AddContactForm> addContactForm_;
    std::unique_ptr<MemberListForm> memberListForm_;
    std::unique_ptr<GroupChoiceForm> groupChoiceForm_;
    std::unique_ptr<ContactInfoForm> contactInfoForm_;
    std::unique_ptr<VCardForm> vCardForm_;
    std::unique_ptr<XDataForm> roomConfigForm_;
    std::unique_ptr<FileOfferForm> fileOfferForm_;
    std::unique_ptr<FileBrowserForm> fileBrowserForm_;
    std::unique_ptr<ContactConfirmForm> subscriptionForm_;
    std::unique_ptr<InfoForm> infoForm_;
    std::unique_ptr<ContactConfirmForm> removalForm_;
    std::unique_ptr<JoinRoomForm> joinRoomForm_;
    std::unique_ptr<InfoForm> versionInfoForm_;
    std::unique_ptr<CallForm> callForm_;
    std::unique_ptr<UpdateForm> updateForm_;
    std::unique_ptr<SelectForm> linkPicker_;
    std::unique_ptr<IncomingCallForm> incomingCallForm_;
    std::unique_ptr<IncomingCallForm> incomingVideoCallForm_;
    std::unique_ptr<VideoCallForm> videoCallForm_;

    RosterItemInfo* formContact_ = nullptr;          // not owned
    RosterItemInfo* formContact2_ = nullptr;         // not owned
    RosterItemInfo* currentChatContact_ = nullptr;   // not owned
    RosterItemInfo* callbackContact_ = nullptr;      // not owned
    RosterItemInfo* subscriptionContact_ = nullptr;  // not owned
    bool callbackPending_ = false;
    bool phoneCallPending_ = false;
    bool balancePending_ = false;
    bool vCardPending_ = false;
    bool roomConfigPending_ = false;
    bool setmobilePending_ = false;

    // The group tab strip is the form's own header strip; the chat tab strip
    // is the same object when chat tabs mix with the groups, else owned here.
    TabStrip* chatTabs_ = nullptr;
    std::unique_ptr<TabStrip> ownChatTabs_;
    // The form's own content panel while a view is lent to the slot.
    std::unique_ptr<ListPanel> ownContent_;

    Timer tickTimer_;
    Timer keepAliveTimer_;
    Timer statusClearTimer_;
    Timer commandTimer106_;
    Timer commandTimer107_;
    Timer botPresenceTimer_;
    Timer gatewayProbeTimer_;

    std::map<String, String> knownGroups_;
    int noticeSerial_ = 0;
    std::map<String, std::map<String, std::int64_t>> nickUse_;
    int requestedAffiliation_ = -1;
    bool affiliationListPending_ = false;
    String affiliationListRoom_;
    std::unique_ptr<SelectForm> affiliationListForm_;
    String bytestreamProxy_;
    std::unique_ptr<DiscoServersForm> serviceBrowserForm_;
    bool serviceRequestFlags_[5] = {false, false, false, false, false};
    std::vector<StackEntry> screenStack_;  // not owned
    std::vector<std::unique_ptr<Form>> serviceForms_;
    String browsedJid_;
    String commandNode_;
    String commandSession_;
    std::vector<RosterItemInfo*> temporaryContacts_;  // owned
    int callState_ = 0;

    Timer updatePollTimer_;
    String updateReply_;
    bool updateReplyReady_ = false;

    // --- Contacts, views and chats (GUI thread) ---
    Records contactRecords_{*this};
    std::unique_ptr<PhoneBookImport> phoneBook_;
    std::unique_ptr<GatewayAccountScreen> gatewayScreen_;
    // The chat views, owned; the current one is lent to the content slot.
    std::map<const RosterItemInfo*, std::unique_ptr<ChatPanel>> chatViews_;
    ChatPanel* currentChatView_ = nullptr;  // in chatViews_
    // --- End of contacts, views and chats ---
    // --- Call control (GUI thread) ---
    // The full JIDs of the last incoming voice and video calls, whose
    // resources decide how the answer is sent.
    String incomingVoicePeer_;
    String incomingVideoPeer_;
    // The Speex quality and the RTP header form of a call to or from jid.
    static void applyCallRules(const String& jid, bool voice);
    // A call's information line in the chat of the contact of peer (looked up
    // by its native address): before + name + time + after; nothing for an
    // unknown peer.
    void addCallLine(const String& peer, const String& before, const String& after);
    // The bodies of an outgoing call and of an incoming one (voice or video).
    void reportOutgoingCall(RpcCall& call, const String& before);
    void alertIncomingCall(RpcCall& call, bool video);
    // Moves the first STUN (and the same TURN) server to the end of its list.
    void rotateRelayServers();
    // Answers the call of an alert (none: nothing), opening its call screen.
    void acceptCall(IncomingCallForm* alert, bool video);
    // Ends the current call, if any, and stops the ring.
    void endCall();
    // The engine's own codecs and media threads for the calls, unless a
    // media path was set already (tests); for the life of the process.
    static void UseEngineMedia();
    // The voice or video call to the call contact.
    void startCall(bool video);
    // The input dialog of a typed number, its left key sending command.
    void askNumber(int command, int keyText);
    // A phone contact for the digits of text, owned by temporaryContacts_;
    // null when there are none.
    RosterItemInfo* temporaryPhoneContact(const String& text);
    // --- End of call control ---
};

// The one main form, through which the settings pages and the start-up reach
// it; null while there is none. GUI thread.
extern MainForm* TheApplication;

// Snapshots of a map for a walk that may change it, in key order.
template <class Map, class Pick>
auto MapSnapshot(const Map& map, Pick pick) {
    std::vector<std::decay_t<decltype(pick(*map.begin()))>> snapshot;
    snapshot.reserve(map.size());
    for (const auto& entry : map) {
        snapshot.push_back(pick(entry));
    }
    return snapshot;
}

template <class Map>
std::vector<typename Map::key_type> MapKeys(const Map& map) {
    return MapSnapshot(map, [](const auto& entry) { return entry.first; });
}

template <class Map>
std::vector<typename Map::mapped_type> MapValues(const Map& map) {
    return MapSnapshot(map, [](const auto& entry) { return entry.second; });
}
