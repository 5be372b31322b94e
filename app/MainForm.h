#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/CallQueue.h"
#include "app/Connector.h"
#include "app/ContactRecords.h"
#include "app/EventBodies.h"
#include "app/EventStubs.h"
#include "app/RefusalTally.h"
#include "app/RunningRequest.h"
#include "app/StrangerRequests.h"
#include "app/TickDuties.h"
#include "app/TransferEvents.h"
#include "calls/VornixManager.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "foundation/WorkerThread.h"
#include "gui/AwaitedAnswer.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "screens/FormCommandSink.h"
#include "settings_ui/ServiceRoutes.h"
#include "xmpp/XmppClient.h"

class AboutForm;
class AddContactForm;
class BalanceForm;
class CallForm;
class CallRouteForm;
class Canvas;
class CaptchaForm;
class ChatPanel;
class Clock;
class ContactConfirmForm;
class ContactInfoForm;
class DiscoServersForm;
class EventLoop;
class FileBrowserForm;
class FileOfferForm;
class FileTask;
class Font;
class GatewayAccountScreen;
class GroupChoiceForm;
class HintBalloon;
class IncomingCallForm;
class InfoForm;
class InputDialog;
class JoinRoomForm;
class MemberListForm;
class NativeEdit;
class NoticeListPanel;
class PhoneBookImport;
class PickListForm;
class RatesForm;
class RelayServers;
class RichLabel;
class RosterListPanel;
class SelectForm;
class SendFileForm;
class ServerCache;
class SettingsForm;
class SettingsOwner;
class SipLists;
class SmileyPickerForm;
class StatusForm;
class TrafficForm;
class UpdateCheck;
class UpdateForm;
class VCardForm;
class VideoCallForm;
class XDataForm;
struct ContactResource;
struct JoinedRoom;
struct RoomBookmark;
struct RosterItemInfo;
struct SoundSettings;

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
// The members are grouped by topic, each group named after the file that
// holds its bodies (MainForm_Contacts.cpp and so on); a feature adds its
// members to its group. The core group's data comes first, so the queues,
// the stubs, the client and the engine are made before every other member
// and go after them. Everything is GUI thread only unless it says so.
class MainForm : public Form,
                 public EventBodies,
                 public TickHost,
                 public ConnectorHost,
                 public StubServices,
                 public TransferEvents {
    // ===== Core (MainForm.cpp): construction, teardown, timers, owned
    // forms and the screen stack =====
  public:
    // The timers of the form; TickDuties names those it runs.
    static constexpr int kStatusClearTimer = 105;
    static constexpr int kCommandTimer106 = 106;
    static constexpr int kCommandTimer107 = 107;
    static constexpr int kUpdatePollTimer = 108;
    static constexpr int kServiceWaitTimer = 113;
    static constexpr int kCallWaitTimer = 115;
    // A call the engine refuses while it still places or ends the last one
    // is asked for again every kCallRetryMs, for up to kCallWaitMs.
    static constexpr int kCallRetryMs = 250;
    static constexpr int kCallWaitMs = 5000;
    // How long a call through the calling service waits for its first word.
    static constexpr int kServiceWaitMs = 30000;
    // How long a notice stays in the status line.
    static constexpr int kStatusNoticeMs = 15000;
    static constexpr int kTickMs = 1000;
    // For a second after a tick that ran queued calls the ticks come this
    // soon: a flood is taken in a budget at a time with only a short pause
    // for input and painting between, and a message that comes just after
    // it does not wait for the second's tick.
    static constexpr int kBusyTickMs = 25;
    static constexpr int kGatewayProbeMs = 180000;
    static constexpr int kFirstGatewayProbeMs = 60000;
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

    // Deletes every owned form; any number of times.
    void closeSubForms(int ignored = 0);
    // A service form, owned until closeSubForms.
    void addServiceForm(std::unique_ptr<Form> form) { serviceForms_.push_back(std::move(form)); }
    // A null form is ignored.
    void pushScreen(Form* form, int kind);
    void popScreen();
    // (this form, kNoScreen) when the stack is empty.
    StackEntry topStackEntry();
    // Back from the stacked screen that is current: the screen below it.
    void leaveStackedScreen();
    // The screens of the stack above the current one, which the device's
    // Back key left, leave the stack too.
    void dropLeftScreens();
    // The top of the stack once the screens left are dropped: the screen a
    // command of the current screen came from.
    StackEntry currentStackEntry();
    int stackSize() const { return static_cast<int>(screenStack_.size()); }

    // TimerTarget of the form.
    void onTimer(int baseId, std::int64_t instance) override;

    // The contact-list view of a group name, made when missing; the empty
    // name holds all contacts. The filtered view gives the filter results.
    RosterListPanel* groupView(const String& name);
    const std::map<String, RosterListPanel*>& groupViews() const { return groupViews_; }
    // Puts a view owned elsewhere (a group view, a chat view) in the
    // content slot; the form's own panel comes back for the teardown.
    void showView(ListPanel* view);
    HintBalloon* noticeBalloon() { return noticeBalloon_.get(); }
    InfoForm* infoForm() const { return infoForm_.get(); }
    InputDialog* inputDialog() const { return inputDialog_.get(); }

  private:
    void importConferences();
    void setUpFilter();
    void startTimers();
    void stopTimers();

    // Members in the order of construction; the queues, the shared state and
    // the stubs come before the client and the engine that report to them,
    // so those go first.
    const Clock& clock_;
    ServerCache& servers_;
    // The commands of the forms this one opens come back to onCommand.
    FormCommandSink commandSink_{*this};
    // The server-list thread's page request, for abortFetch.
    RunningRequest fetch_;
    // The GUI thread's loop, for the few services the stubs ask of it.
    EventLoop* const loop_;
    // The queues and what the worker threads share with the GUI thread
    // (each member of ConnectionShared says how it is guarded).
    CallQueue callQueue_;
    CallQueue rosterQueue_;
    ConnectionShared shared_;
    std::atomic<int> inBandSends_{0};  // in-band send threads running; any thread
    bool gatewaySoundPlayed_[4] = {false, false, false, false};
    EventStubs stubs_;
    XmppClient client_;
    VornixManager engine_;
    Connector connector_;
    TickDuties duties_;

    Timer tickTimer_;
    Timer busyTickTimer_;
    Timer keepAliveTimer_;
    Timer statusClearTimer_;
    Timer commandTimer106_;
    Timer commandTimer107_;
    Timer botPresenceTimer_;
    Timer gatewayProbeTimer_;
    std::unique_ptr<HintBalloon> noticeBalloon_;
    // The form's own content panel while a view is lent to the slot.
    std::unique_ptr<ListPanel> ownContent_;
    // Owned forms that several topics open; closeSubForms gives the order
    // every owned form goes in.
    std::unique_ptr<InputDialog> inputDialog_;
    std::unique_ptr<InfoForm> infoForm_;
    std::vector<StackEntry> screenStack_;  // not owned
    std::vector<std::unique_ptr<Form>> serviceForms_;

    // ===== Connecting (MainForm_Connecting.cpp): the connection's event
    // bodies and the services the tick, the connector and the stubs ask of
    // the form =====
  public:
    CaptchaForm* captchaForm() { return captchaForm_.get(); }

    void rpcOnXmppError(RpcCall& call) override;
    void rpcOnXmppOpenConnection(RpcCall& call) override;
    void rpcOnXmppConnect(RpcCall& call) override;
    void rpcOnXmppReady(RpcCall& call) override;
    void rpcOnXmppStanzaDropped(RpcCall& call) override;
    void rpcOnXmppAuthFailed(RpcCall& call) override;
    void rpcOnXmppClose(RpcCall& call) override;
    void rpcOnXmppGoogleTokenSuccess(RpcCall& call) override;
    void rpcOnXmppErrorUserCancel(RpcCall& call) override;
    void rpcOnXmppGoogleCaptcha(RpcCall& call) override;
    void rpcOnXmppSrvResolved(RpcCall& call) override;
    void rpcOnXmppOpenConnectionFailed(RpcCall& call) override;
    void rpcConnect(RpcCall& call) override;

    // TickHost.
    bool sessionConnected() override;
    int ownShow() override;
    String ownStatusText() override;
    int ownPriority() override;
    void sendPresence(int show, const String& text, int priority) override;
    void removeNotice(int serial) override;
    void showStatus(const String& text) override;
    void showColouredStatus(const String& text, std::uint32_t colour) override;
    // The status line shows text for kStatusNoticeMs, then clears.
    void showNotice(const String& text);
    void repaintAfterTick(bool queuedCallsRan) override;
    bool callEstablished() override;
    bool noticeShown() override { return statusClearTimer_.isRunning(); }
    void playPendingSound() override;
    std::int64_t sessionBytesReceived() override;
    std::uint32_t pingState() override;
    void setPingState(std::uint32_t state) override;
    int nextStanzaId() override;
    void sendStanza(const String& text) override;
    bool inBandSendRunning() override { return inBandSends_ > 0; }
    void reportBrokenConnection() override;
    void sendProbe(const String& jid) override;
    void sendDirectedPresence(const String& jid) override;
    std::int32_t nowSeconds() override;
    void releaseFreeMemory() override;
    std::size_t freeHeapBytes() override;

    // ConnectorHost.
    void connectSession(const String& transport, const String& captchaToken,
                        const String& captchaAnswer) override;
    void stopSession() override;
    void showProgress(const String& text, bool onNoticeBar) override;
    void stopWaitPopup() override;
    void showAccountForm(int langId, const String& detail) override;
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

    // StubServices (recheckDataConnection above serves both).
    bool avatarsEnabled(const String& jid) override;
    String storeAvatar(const String& base64) override;
    void stopSound() override;
    void setLoudspeaker(bool on) override;
    void setVolume(int percent) override;
    void sendJingleIqResult(const String& iqId, const String& to) override;
    void sendJingleIqError(const String& iqId, const String& to, const String& condition) override;
    void sendJingleIq(const String& to, const String& payload) override;
    String ownJid() override;
    int lastFailure() override;
    String lastFailureDetail() override;
    // Shows a note the user closes, over the main form.
    void showNote(const String& title, const String& text);

  private:
    std::unique_ptr<CaptchaForm> captchaForm_;
    // Stanzas too large to read, dropped; told with their count and the
    // last one's sender.
    RefusalTally droppedStanzas_;
    String lastDroppedFrom_;
    void noteStanzasDropped(int count, const String& from);
    int captionShown_ = -1;  // the captionConnection() the caption shows
    // The JID of the bytestream proxy the transfers use.
    String bytestreamProxy_;

    // ===== Views (MainForm_Views.cpp): the contact-list views, their tabs,
    // the filter and their rebuild =====
  public:
    TabStrip* groupTabs() { return groupTabs_; }
    TabStrip* chatTabs() { return chatTabs_; }
    EditField& filterField() { return filterField_; }
    RosterListPanel* filterResults() { return filterResults_.get(); }
    int filterBarHeight() const { return filterBarHeight_; }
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

  private:
    // Lends a panel owned elsewhere to the form's content slot.
    void showContent(ListPanel* panel);
    // Whether the contact is listed in the view of that name.
    bool listedIn(const RosterItemInfo* contact, const String& viewName) const;
    bool listable(const RosterItemInfo* contact) const;
    // Brings the contact's row in view in line: kept, added or removed.
    bool placeRow(RosterListPanel* view, const RosterItemInfo* contact, bool listed);
    String filterText();
    void rebuildTabStrips();
    // Makes strip (the group or the chat strip) the form's header strip.
    void showTabStrip(TabStrip* strip);

    EditField filterField_;
    std::unique_ptr<RosterListPanel> filterResults_;
    int filterBarHeight_ = 0;
    bool filterMode_ = false;
    bool filterInputActive_ = false;
    RosterListPanel* filteredView_ = nullptr;  // not owned
    bool rebuilding_ = false;
    // Owned; the shown one is lent to the form's content slot.
    std::map<String, RosterListPanel*> groupViews_;
    String currentGroup_;
    // The group tab strip is the form's own header strip; the chat tab strip
    // is the same object when chat tabs mix with the groups, else owned here.
    TabStrip* groupTabs_ = nullptr;
    TabStrip* chatTabs_ = nullptr;
    // With the chat tabs apart from the groups: the one of the two strips
    // that is not the form's header at the moment.
    std::unique_ptr<TabStrip> spareTabs_;
    // The roster groups in use, by name.
    std::map<String, String> knownGroups_;

    // ===== Contacts (MainForm_Contacts.cpp): the roster as records,
    // presence, subscription requests and the lookups the form uses =====
  public:
    void rpcOnXmppRoster(RpcCall& call) override;
    void rpcOnRosterUpdateContact(RpcCall& call) override;
    void rpcOnXmppPresence(RpcCall& call) override;
    void rpcOnXmppSharedStatus(RpcCall& call) override;
    // Tells the user how many requests or offers (the argument: a
    // RefusedWhat) were refused over their bounds, or how many requests
    // wait past the rows.
    void rpcTellRefusals(RpcCall& call) override;
    void rpcTellStanzasDropped(RpcCall& call) override;
    enum RefusedWhat { RefusedRequests = 0, RefusedOffers = 1, RequestsPastRows = 2 };
    // The device's phone book enters the contact map when show is on.
    void importPhoneBook(bool show);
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
    // A new session knows none of the old one's presences: every contact
    // goes offline with no resource, until the new session's presences come.
    void forgetPresences();
    void endSessionPresences();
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
    // The version of the server's roster the records hold, named to the
    // server at the next login; empty when they hold none.
    String heldRosterVersion() const {
        return rosterVersionOf_.isEmpty() ? String() : rosterVersion_;
    }
    // A gateway's login screen with a notice (an empty one for the user's
    // own choice).
    void openGatewayAccount(const String& gateway, const String& notice);
    GatewayAccountScreen& gatewayScreen();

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
    // A new record in the contact map: key, the full JID as received, the
    // name and kind that JID gives.
    RosterItemInfo& enterNewRecord(const String& key, const String& fullJid);
    // The contact's rows follow its record, on the roster queue.
    void postRosterUpdate(const String& key);
    // The records now hold the server's roster at version (none: empty).
    void noteRosterVersion(const String& version);
    // A roster edit was sent: until the next whole roster, the records are
    // no version of the server's.
    void rosterEditedHere();
    // The sound volumes of the settings.
    static SoundSettings CurrentSoundSettings();
    // Takes a record out of every row, tab, chat view and holder that names
    // it; the record itself stays with its owner.
    void unlinkRecord(RosterItemInfo* contact);
    // Counts a refusal and asks for its telling at the end of the queue.
    void noteRefusal(RefusedWhat what);
    // Takes the record of a contact out and deletes it, leaving a waiting
    // request of its sender listed.
    void eraseRecord(const String& key);

    RefusalTally refusals_[3];  // by RefusedWhat
    // Owned records, keyed by lower-cased bare JID.
    std::map<String, RosterItemInfo*> contacts_;
    // The roster version the records hold and whose roster it is (the own
    // bare JID; empty: none held).
    String rosterVersion_;
    String rosterVersionOf_;
    bool phoneBookShown_ = false;
    Records contactRecords_{*this};
    std::unique_ptr<PhoneBookImport> phoneBook_;
    std::unique_ptr<GatewayAccountScreen> gatewayScreen_;

    // ===== Requests (MainForm_Requests.cpp): the subscription requests of
    // senders not on the roster, their rows among the contacts and the list
    // of every one that waits =====
  public:
    void rpcOnXmppSubscribe(RpcCall& call) override;
    // The main menu's command that opens the list of the strangers' waiting
    // requests; the item shows while one waits.
    static constexpr int kRequestListCommand = 51403;
    static constexpr int kRequestListText = 750;
    // The list's row chosen, and the OK of its find dialog.
    static constexpr int kRequestChosenCommand = 51410;
    static constexpr int kRequestFindCommand = 51411;
    // The requests a page of the list holds.
    static constexpr int kRequestPageRows = 50;
    // Takes the strangers' rows that stood too long off the contacts, their
    // requests still listed, and brings an open list up to date; the tick
    // runs it.
    void expireStrangerRequests();
    const StrangerRequests& strangerRequests() const { return strangerRequests_; }
    // The list of every stranger's waiting request, newest first, a page at
    // a time under a row that finds one by its address: made or brought up
    // to date, and shown.
    void showRequestList();
    SelectForm* requestList() const { return requestList_.get(); }
    // The keys of the list's rows in their order; empty for the rows that
    // find, page back and page on.
    const std::vector<String>& requestRows() const { return requestRows_; }
    // The list's commands; true when id is one of them.
    bool handleRequestCommand(int id);

  private:
    // The list's page again from the requests that wait now: the newest of
    // the page chosen, or (toNewest false) the row chosen kept chosen.
    void fillRequestList(bool toNewest);
    // Takes the records of the rows that went (their requests still wait).
    void eraseRows(const std::vector<String>& keys);
    // The question about the request of key, chosen in the list.
    void askAboutRequest(const String& key);

    StrangerRequests strangerRequests_;
    // The sender of the last request dropped past the bound, unanswered.
    String lastDropped_;
    std::unique_ptr<SelectForm> requestList_;
    // What the list finds (lower case; empty: every request) and the first
    // request of its page.
    String requestFilter_;
    int requestFirst_ = 0;
    std::vector<String> requestRows_;
    // The requests' changes() and the time when the list was filled.
    std::uint64_t requestListChanges_ = 0;
    std::int64_t requestListFilledMs_ = 0;
    // The question came from the list, and leads back to it.
    bool questionFromList_ = false;

    // ===== Contact commands (MainForm_ContactCommands.cpp): adding,
    // removing, renaming and grouping contacts, subscription answers =====
  public:
    bool handleContactCommand(int id);
    // The JID a new contact of the add-contact form's kind gets, and the
    // nickname sent with it; an empty JID for a kind that adds nothing.
    struct NewContact {
        String jid;
        String nickname;
    };
    static NewContact NewContactAddress(const String& kindText, const String& address,
                                        const String& digits, const String& nickname);
    // The contact whose question or candidate is remembered by JID (the
    // record may have gone since); null then.
    RosterItemInfo* candidate(const String& jid) {
        return jid.isEmpty() ? nullptr : findContact(jid);
    }
    // The record a command holds by address; null when the address is empty,
    // and null with the user told so in words when the record has gone.
    RosterItemInfo* heldContact(const String& jid);
    const String& removalCandidate() const { return removalJid_; }
    const String& groupMoveCandidate() const { return groupMoveJid_; }
    const String& renameCandidate() const { return renameJid_; }
    ContactConfirmForm* removalForm() const { return removalForm_.get(); }
    AddContactForm* addContactForm() const { return addContactForm_.get(); }
    GroupChoiceForm* groupChoiceForm() const { return groupChoiceForm_.get(); }
    ContactConfirmForm* subscriptionForm() const { return subscriptionForm_.get(); }
    // The subscription question about a contact (yes 51065, no 51066), over
    // back (null: this form).
    void openSubscriptionQuestion(RosterItemInfo* contact, Screen* back = nullptr);

  private:
    // Opens a one-line text question, saying what to type, whose left key
    // sends command.
    void askText(int titleLang, int promptLang, const String& text, int command, int keyLang);
    void removeCandidate();
    void removeRows(const RosterItemInfo* contact);
    void addFromForm();
    void answerSubscription(bool yes);
    // The question about the request of shown's JID, naming shown, over
    // back (null: this form); it holds no record.
    void askSubscription(const RosterItemInfo& shown, Screen* back);
    // The record the open contact-information form shows; null.
    const RosterItemInfo* infoContact();
    void contactInfoMenu();

    // Remembered by JID: the contact may be gone when the answer comes.
    String removalJid_;
    String groupMoveJid_;
    String renameJid_;
    String subscriptionJid_;
    RosterItemInfo* subscriptionContact_ = nullptr;  // not owned
    // The nine contacts of the open-chats pop-up, by JID.
    std::vector<String> quickPicks_;
    std::unique_ptr<AddContactForm> addContactForm_;
    std::unique_ptr<GroupChoiceForm> groupChoiceForm_;
    std::unique_ptr<ContactConfirmForm> subscriptionForm_;
    std::unique_ptr<ContactConfirmForm> removalForm_;

    // ===== Chats (MainForm_Chats.cpp): one-to-one chats, their tabs,
    // typing notices, message errors and the caption =====
  public:
    // The chat input's text-changed command.
    static constexpr int kChatTypingCommand = 51401;
    // The chat menu's command that selects the chat's first row, where the
    // earlier messages are brought back.
    static constexpr int kFirstRowCommand = 51402;
    void rpcOnXmppMessage(RpcCall& call) override;
    void rpcOnXmppComposeMessageStart(RpcCall& call) override;
    void rpcOnXmppComposeMessageStop(RpcCall& call) override;
    void rpcOnXmppErrorMessage(RpcCall& call) override;
    // A presence refused: a line in the chat of its sender's bare address,
    // as an error message is; a room that refuses the join is not joined.
    void rpcOnXmppPresenceError(RpcCall& call) override;
    void rpcOnXmppMessageNotSent(RpcCall& call) override;
    void showIncomingMessage(RosterItemInfo* contact, const String& body);
    // What follows something new from contact in its chat: the sound, the
    // notice (with that text) when the chat is not shown, the chat's tab
    // and the unread count.
    void announceIncoming(RosterItemInfo* contact, const String& notice);
    void showOutgoingMessage(RosterItemInfo* contact, const String& text);
    // Appends the message to the contact's history; the user hears when
    // that starts to fail and when it works again.
    void storeInHistory(const String& jid, const String& name, const String& text, bool sent);
    ChatPanel* openChat(RosterItemInfo* contact);
    void setActiveChat(RosterItemInfo* contact);
    void activateTab(const String& group, RosterItemInfo* contact);
    void onChatTyping(EditField* field);
    void updateCaption();
    // What the caption says of the connection while the session is not
    // ready: connecting, waiting to reconnect, or offline.
    int captionConnection() const;
    bool isChatAtEnd(ChatPanel* view);
    void addInfoLine(ChatPanel* view, const String& text);
    void notifyNewMessage(NoticeListPanel* view, const String& text, int command,
                          RosterItemInfo* contact);
    // Takes the contact's notices off the chat views that may hold them.
    void removeChatNoticesOf(const RosterItemInfo* contact);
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

  private:
    // The typing notice of the sender of call, on or off.
    void showTyping(RpcCall& call, bool on);
    // An error's words as a line in the chat of from (a bare JID).
    void showErrorLine(const String& from, const String& condition, const String& text);
    // The seconds the notices count in (the form's clock).
    std::int32_t clockSeconds() const;

    RosterItemInfo* currentChatContact_ = nullptr;  // not owned
    RosterItemInfo* composingContact_ = nullptr;    // not owned
    int noticeSerial_ = 0;
    // The chat on screen when a notice went up there, by the notice's serial:
    // when its time is over only that chat is looked at, not every open one.
    std::map<int, const RosterItemInfo*> noticeChats_;
    // The chat views, owned; the current one is lent to the content slot.
    std::map<const RosterItemInfo*, std::unique_ptr<ChatPanel>> chatViews_;
    ChatPanel* currentChatView_ = nullptr;  // in chatViews_
    // The last message could not be stored in the history.
    bool historyFailing_ = false;

    // ===== Chat commands (MainForm_ChatCommands.cpp): sending, quoting,
    // smileys, snippets, links and closing a chat =====
  public:
    bool handleChatCommand(int id);
    // Ends the chat with a contact (a room is left); nothing for null.
    void closeChat(RosterItemInfo* contact);
    // The quoted form of a chat line for the input; empty for nothing.
    static String QuoteOfLine(const String& line, bool room);
    // The text and cursor after putting a smiley code at pos of text.
    static String WithSmiley(const String& text, int pos, const String& code, int& cursor);
    // Puts a smiley code at the input's cursor, blanks around it.
    void insertSmiley(const String& code);
    SelectForm* linkPicker() const { return linkPicker_.get(); }

  private:
    // The input after its text changed: focus back after a short pause.
    void refreshChatInput();
    // The selected item of the current chat view when it is a rich label.
    RichLabel* selectedRichLabel();
    // Opens a link of a message: web links outside, room links here.
    void followLink(const String& link);
    void refocusChatInput();
    // At pos, or at the cursor for a negative pos; then the input refresh.
    void insertIntoInput(const String& text, int pos);
    void sendTypedMessage();
    void snippetsMenu();
    void openLinkList();

    // When the user last put each nick into the input, by room JID.
    std::map<String, std::map<String, std::int64_t>> nickUse_;
    std::unique_ptr<SelectForm> linkPicker_;

    // ===== Rooms (MainForm_Rooms.cpp): joined rooms and their occupants,
    // their lines and messages, bookmarked rooms, the room answers =====
  public:
    void onXmppGroupChatPresence(RpcCall& call) override;
    void onXmppGroupMessage(RpcCall& call) override;
    void rpcOnXmppMucList(RpcCall& call) override;
    void rpcOnXmppRoomConfiguration(RpcCall& call) override;
    // Every bookmarked room gets its contact-list entry and is joined where
    // its bookmark asks for it.
    void restoreBookmarkedRooms();
    // event: 1 joined, 2 left, 3 nick change (text: the new nick), 4 kicked,
    // 5 banned; text: the real JID, status or reason.
    void showRoomStatusLine(const String& room, const String& nick, int event, const String& text);
    void showRoomMessage(RosterItemInfo* room, const String& nick, const String& body,
                         const String& stamp, const String& subject);
    // key: room "@" host of a bookmark.
    void joinSavedRoom(const String& key);
    // The room's record, its entry made from the bookmark when missing.
    RosterItemInfo* roomEntry(const String& roomJid, const RoomBookmark& bookmark);
    // The joined room of a JID in any case, with or without a nick; null.
    JoinedRoom* joinedRoom(const String& jid) const;
    const std::map<String, JoinedRoom*>& joinedRooms() const { return joinedRooms_; }
    // Takes the room out of the joined-room map with its occupants and
    // their private chats.
    void dropJoinedRoom(const String& key);
    // The join presence again to every room joined, carrying the own show.
    void sendRoomPresences();
    // The ready session: every room joined before is joined again.
    void rejoinRooms();
    XDataForm* roomConfigForm() const { return roomConfigForm_.get(); }
    SelectForm* affiliationListForm() const { return affiliationListForm_.get(); }

    // The room of an occupant's record, while the record is one of its
    // occupants (not its own record); null for any other record.
    JoinedRoom* roomOfOccupant(const RosterItemInfo* contact) const;
    // A chat with an occupant not in the room is left or closed: its record
    // takes its place among those who left, within their bound, unless the
    // chat is still held.
    void privateChatLet(RosterItemInfo* occupant);

  private:
    void roomDestroyed(JoinedRoom& room, const String& reason, const String& alternative);
    // A presence to from came back refused: a room that refuses the join
    // before the user is in it is not joined.
    void roomJoinRefused(const String& from);
    // The occupant at key left: its record is kept among the last who left,
    // and the record falling out of them goes unless its chat is held.
    void noteLeft(JoinedRoom& room, const String& key);
    // Drops the record of an occupant who left, key as NoteLeft gave it,
    // unless it came back or its chat is held; held, it is looked at again
    // when its chat is let go (privateChatLet).
    void dropLeftOccupant(JoinedRoom& room, const String& key);
    // Takes an occupant's record out of the room and of everything that
    // names it, with its chat and its history: a nick is no lasting
    // address, and what it leaves behind goes with its chat.
    void forgetOccupant(JoinedRoom& room, const String& key);
    void takeOccupantsOffline(JoinedRoom& room);
    void startJoining(JoinedRoom& room);
    void leaveRoomsWithTheSession();
    // Whether the private chat of an occupant not in the room stays: the
    // user wrote in it, reads it, or has not seen all it holds.
    bool privateChatHeld(const JoinedRoom& room, const RosterItemInfo* occupant) const;
    // The record under its nick of a private message's sender whom the room
    // never announced, kept as one who left; null when from is no nick of a
    // joined room.
    RosterItemInfo* unannouncedOccupant(const String& from);

    // Owned, keyed by room JID.
    std::map<String, JoinedRoom*> joinedRooms_;
    // The room whose configuration was asked for; an answer from any other
    // JID opens nothing.
    String roomConfigRoom_;
    AwaitedAnswer roomConfigAnswer_;
    // The room an affiliation list was asked of, until its answer.
    String affiliationRequestRoom_;
    int requestedAffiliation_ = -1;
    AwaitedAnswer affiliationListAnswer_;
    String affiliationListRoom_;
    // Set while the ready path runs: its own presence reaches the rooms once,
    // through rejoinRooms.
    bool holdRoomPresences_ = false;
    std::unique_ptr<XDataForm> roomConfigForm_;
    std::unique_ptr<SelectForm> affiliationListForm_;

    // ===== Room commands (MainForm_RoomCommands.cpp): joining, occupants
    // and their actions, affiliation lists, subject, nick, configuration =====
  public:
    bool handleRoomCommand(int id);
    // The join form for a room address, as the join command opens it; an
    // address without a node names the room service.
    void openJoinRoomForm(const String& roomJid, bool popup);
    JoinRoomForm* joinRoomForm() const { return joinRoomForm_.get(); }
    MemberListForm* memberListForm() const { return memberListForm_.get(); }

  private:
    // The room the input dialog edits (subject or own nick).
    String inputRoom_;
    std::unique_ptr<MemberListForm> memberListForm_;
    std::unique_ptr<JoinRoomForm> joinRoomForm_;

    // ===== Services (MainForm_Services.cpp): the service browser's requests
    // and answers, a contact's client version, and the answers to other
    // entities' questions about this client =====
  public:
    enum ServiceRequest {
        kBrowseRequest = 0,
        kRegisterFormRequest = 1,
        kCommandRequest = 2,
        kSearchFormRequest = 3,
        kSearchSubmitRequest = 4,
    };
    // Asks jid (with node) for its info and items; the answer becomes a
    // service browser on the screen stack.
    void browse(const String& jid, const String& node);
    void executeCommand(const String& jid, const String& node, const String& action,
                        const String& sessionId, const String& payload);
    // Asks a contact's client (its full JID) for its name and version, and
    // drops the question again.
    void requestClientVersion(const String& fullJid);
    void cancelClientVersion();
    // The one XMPP error screen, over backTarget.
    void showXmppError(const String& jid, XmlView error, Screen* backTarget);
    bool serviceRequestPending(ServiceRequest which) const {
        return serviceAnswers_[which].pending();
    }
    bool registrationSubmitted() const { return registrationAnswer_.pending(); }
    bool versionRequested() const { return versionAnswer_.pending(); }
    InfoForm* errorScreen() const { return errorForm_.get(); }
    InfoForm* commandNoteScreen() const { return infoForm_.get(); }
    InfoForm* versionScreen() const { return versionInfoForm_.get(); }
    DiscoServersForm* discoServersForm() const { return serviceBrowserForm_.get(); }
    int browserFormCount() const { return static_cast<int>(serviceForms_.size()); }
    const String& commandSession() const { return commandSession_; }

    void rpcOnXmppDiscoInfo(RpcCall& call) override;
    void rpcOnXmppDiscoItems(RpcCall& call) override;
    void rpcOnXmppDiscoItemsError(RpcCall& call) override;
    void rpcOnXmppRegisterForm(RpcCall& call) override;
    void rpcOnXmppRegisterFormError(RpcCall& call) override;
    void rpcOnXmppRegisterSubmitOk(RpcCall& call) override;
    void rpcOnXmppRegisterSubmitError(RpcCall& call) override;
    void rpcOnXmppExecuteCommandResult(RpcCall& call) override;
    void rpcOnXmppExecuteCommandError(RpcCall& call) override;
    void rpcOnXmppSearchForm(RpcCall& call) override;
    void rpcOnXmppSearchFormError(RpcCall& call) override;
    void rpcOnXmppSearchResult(RpcCall& call) override;
    void rpcOnXmppSearchResultError(RpcCall& call) override;
    void rpcOnXmppClientVersion(RpcCall& call) override;
    void rpcOnXmppClientVersionError(RpcCall& call) override;

    // StubServices: written at once on the connection thread.
    void answerDiscoInfo(const String& to, const String& id, const String& node) override;
    void answerVersion(const String& to, const String& id) override;
    void answerLastActivity(const String& to, const String& id) override;

  private:
    // The answers of the service requests share their ending: the wait
    // popup stops; false when the wait was cancelled or left, or nothing
    // was asked: the answer is dropped.
    bool takeAnswer(AwaitedAnswer& answer);
    // The title of a screen that answers jid: the name of the browser row
    // chosen on top of the stack, else the JID.
    String answerTitle(const String& jid);
    // A data form screen of the browser, owned with the others and pushed.
    // leftCommand 0: no submit key.
    XDataForm* openServiceForm(const String& title, const String& jid, XmlView element,
                               int jumpCommand, int leftCommand, int kind);
    // An error answer: the error screen over the stack's top when pending
    // (and, with askedJid, when it comes from there).
    void showRequestError(RpcCall& call, AwaitedAnswer& answer, const String& askedJid = String());
    // Where a version answer leads back to.
    Screen* contactInfoScreen();
    // The wait popup with its cancel command, for the answer given.
    void showWait(int cancelCommand, AwaitedAnswer& answer);

    AwaitedAnswer serviceAnswers_[5];
    AwaitedAnswer registrationAnswer_;
    String versionRequestJid_;
    AwaitedAnswer versionAnswer_;
    String browsedJid_;
    String commandNode_;
    String commandSession_;
    // The node of the last browse; the items, identities and features of
    // its answers.
    String browseNode_;
    std::vector<DiscoItem> browseItems_;
    std::vector<DiscoItem> browseIdentities_;
    std::map<String, String> browseFeatures_;
    // The node each open service browser shows, for its "execute" row.
    std::map<const Form*, String> browserNodes_;
    std::unique_ptr<DiscoServersForm> serviceBrowserForm_;
    std::unique_ptr<InfoForm> versionInfoForm_;
    std::unique_ptr<InfoForm> errorForm_;
    std::vector<std::unique_ptr<Form>> retiredForms_;

    // ===== Discovery commands (MainForm_DiscoveryCommands.cpp): the service
    // browser's commands, its data forms and the gateway account screens =====
  public:
    // True when the id is one of the discovery and gateway commands, which
    // it then handles.
    bool handleDiscoveryCommand(int id);

  private:
    // A screen that led back to from now leads back to to; the stack too.
    void repointScreens(Form* from, Form* to);
    // Cancels, submits and browser actions.
    void cancelServiceRequest(AwaitedAnswer& answer);
    void submitServiceForm(int kind, int id);
    void actOnBrowserRow();
    // Ends every open browser form and empties the screen stack. A screen
    // that would return to one returns to the main form instead; the forms
    // go at the next discovery command or with the form, as the command
    // being handled may come from one of them.
    void retireBrowserForms();

    // ===== Calling service (MainForm_CallingService.cpp): the text dialogue
    // with the calling service, callback calls, route prices and relay
    // servers =====
  public:
    void rpcOnXmppMorvellinkMessage(RpcCall& call) override;
    // A reply of the calling service, matched against what is awaited; the
    // sender decides which replies it may give.
    void onServiceReply(const String& reply, const String& sender);
    // Has the service ring the user's own phone, then the contact; empty
    // routes leave the choice to the service.
    void callbackCall(RosterItemInfo* contact, const String& ownRoute,
                      const String& destinationRoute);
    // When the service cannot call the contact back, says why in a note and
    // returns true; otherwise fills in the party's scheme and address.
    bool refuseCallback(const RosterItemInfo* contact, String& scheme, String& address);
    // Prices the routes for command (rates, route choice before a callback
    // call) to the contact, the wait for them on show.
    void startRateQuery(int command, RosterItemInfo* contact);
    // The relay-server lists of the service's answer to the registration.
    void setRelayServers(const String& reply);
    BalanceForm* balanceForm() const { return balanceForm_.get(); }
    RatesForm* ratesForm() const { return ratesForm_.get(); }
    CallRouteForm* callRouteForm() const { return callRouteForm_.get(); }
    SipLists& sipLists() { return *sipLists_; }
    RelayServers& relayServers() { return *relayServers_; }
    int rateQueryState() const { return rateQueryState_; }
    bool callbackPending() const { return callbackPending_; }
    bool balancePending() const { return balanceAnswer_.pending(); }
    bool phoneCallPending() const { return phoneCallPending_; }
    void setPhoneCallPending(bool on) { phoneCallPending_ = on; }
    bool setmobilePending() const { return setmobilePending_; }
    const ServiceRoutes& destinationRoutes() const { return destinationRoutes_; }
    const ServiceRoutes& ownNumberRoutes() const { return ownNumberRoutes_; }

  private:
    // The rows of the service's reply table.
    void showBalance(const String& reply);
    void takeRoutes(const String& reply);
    // The rates or the route chooser, as the query's command asks.
    void showRoutes();
    void showWrongNumber();
    // The service's refusal of a call: a screen over the call screen while
    // that is on show, else the call screen's own text.
    void showRefusal();
    void addCallSummary(const String& reply);
    void gatewayNotice(const String& reply, const String& sender);
    void sendToService(const String& text);
    // Ends a call whose calling service never answered.
    void serviceWaitExpired();

    RosterItemInfo* callbackContact_ = nullptr;  // not owned
    bool callbackPending_ = false;
    bool phoneCallPending_ = false;
    AwaitedAnswer balanceAnswer_;
    bool setmobilePending_ = false;
    Timer serviceWaitTimer_;
    // The call screen of the call the service sets up, on show since the call.
    AwaitedAnswer callScreen_;
    // The rate query's state: 0 idle; 1 destination asked, own number next;
    // 2 own number asked; 3 destination asked alone. Its wait, over all
    // steps.
    int rateQueryState_ = 0;
    AwaitedAnswer ratesAnswer_;
    int rateQueryCommand_ = 0;
    String rateDestination_;
    String rateOwnNumber_;
    ServiceRoutes ownNumberRoutes_;
    ServiceRoutes destinationRoutes_;
    // The price per minute of the last callback call that connected.
    String callbackCost_;
    std::function<int(const String&)> openUrl_;
    std::unique_ptr<BalanceForm> balanceForm_;
    std::unique_ptr<RatesForm> ratesForm_;
    std::unique_ptr<CallRouteForm> callRouteForm_;
    std::unique_ptr<SipLists> sipLists_;
    // The relay servers of the call engine; declared before the forms that
    // use them (the connectivity test's), so they outlive them.
    std::unique_ptr<RelayServers> relayServers_;

    // ===== Service commands (MainForm_ServiceCommands.cpp): balance, account
    // page, rates, routes and callback calls; the SIP lists' commands =====
  public:
    // Commands of the calling service the main form handles (its own and the
    // SIP lists'): true when id is one and was handled.
    bool handleServiceCommand(int id);
    // Opens web pages (the account page); tests record instead.
    void setUrlOpener(std::function<int(const String&)> opener) { openUrl_ = std::move(opener); }

  private:
    void setUpCallingService();
    void openAccountPage();

    // ===== Calls (MainForm_Calls.cpp): voice and video calls through the
    // engine, the call screens and alerts, one line per call event =====
  public:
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
    RosterItemInfo* callContact() const { return callContact_; }
    CallForm* callForm() const { return callForm_.get(); }
    VideoCallForm* videoCallForm() const { return videoCallForm_.get(); }
    IncomingCallForm* incomingCallForm() const { return incomingCallForm_.get(); }
    IncomingCallForm* incomingVideoCallForm() const { return incomingVideoCallForm_.get(); }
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

  private:
    // The Speex quality and the RTP header form of a call to or from jid.
    static void applyCallRules(const String& jid, bool voice);
    // A call's information line in the chat of the contact of peer (looked up
    // by its native address): the text of textId, the name, the time and
    // after; nothing for an unknown peer.
    void addCallLine(const String& peer, int textId, const String& after);
    // The bodies of an outgoing call and of an incoming one (voice or video).
    void reportOutgoingCall(RpcCall& call, int textId);
    void alertIncomingCall(RpcCall& call, bool video);
    // Moves the first STUN (and the same TURN) server to the end of its list.
    void rotateRelayServers();
    // The engine's own codecs and media threads for the calls, unless a
    // media path was set already (tests); for the life of the process.
    static void UseEngineMedia();
    // The voice or video call to the call contact; a refusal of the engine
    // starts the wait for it.
    void startCall(bool video);
    // Asks the engine for the call to the call contact: 1 queued, 0 refused
    // (a request still waits, or the peer still has a call), -1 no resource
    // of the contact takes the call.
    int queueCall(bool video);
    // One retry of the wait; the end of the wait says why no call came (a
    // voice call's screen shows the text whyText, none for 0).
    void retryCall();
    void endCallWait(int whyText);

    RosterItemInfo* callContact_ = nullptr;  // not owned
    int callState_ = 0;
    // The wait for the engine after a refusal: GUI thread only.
    Timer callWaitTimer_;
    std::int64_t callWaitEndMs_ = 0;  // on clock_
    bool callWaitVideo_ = false;
    // The full JIDs of the last incoming voice and video calls, whose
    // resources decide how the answer is sent.
    String incomingVoicePeer_;
    String incomingVideoPeer_;
    std::unique_ptr<CallForm> callForm_;
    std::unique_ptr<IncomingCallForm> incomingCallForm_;
    std::unique_ptr<IncomingCallForm> incomingVideoCallForm_;
    std::unique_ptr<VideoCallForm> videoCallForm_;

    // ===== Call commands (MainForm_CallCommands.cpp): placing, answering,
    // refusing and ending calls; calls and chats with a typed number =====
  public:
    // The call commands; true when id is one of them.
    bool handleCallCommand(int id);
    // A contact for a typed phone number, owned until the form goes; null
    // when the text holds no digit.
    RosterItemInfo* makeTemporaryPhoneContact(const String& typed);
    const std::vector<RosterItemInfo*>& temporaryContacts() const { return temporaryContacts_; }

  private:
    // Answers the call of an alert (none: nothing), opening its call screen.
    void acceptCall(IncomingCallForm* alert, bool video);
    // Ends the current call, if any, and stops the ring.
    void endCall();
    void redialVoiceCall();
    // The input dialog of a typed number, its left key sending command.
    void askNumber(int command, int keyText);
    // A contact for the number typed in that dialog; without a digit, the
    // dialog says so and there is none.
    RosterItemInfo* typedNumberContact();

    std::vector<RosterItemInfo*> temporaryContacts_;  // owned

    // ===== Transfers (MainForm_Transfers.cpp): file offers both ways,
    // in-band and SOCKS5 streams, received pictures =====
  public:
    void rpcOnXmppFileTransferOffer(RpcCall& call) override;
    // The waiting incoming offer that one more from that sender sets aside:
    // the oldest of the sender's when the sender's bound is full, else the
    // oldest of all when that bound is; null when it fits.
    FileTask* offerToSetAside(const String& from);
    // Declines a waiting incoming offer unanswered by the user, counted in
    // the refusals told; with forget, its task and line go too.
    void endIncomingOffer(FileTask* task, bool forget);
    // Takes an ended offer's lines out of the chats, and a chat left empty
    // that is not on screen, and deletes its task, unless the offer form
    // shows it.
    void forgetOffer(FileTask* task);
    // Removes the lines of task from view (null: none); whether there were.
    static bool removeTaskLabel(ChatPanel* view, FileTask* task);
    void rpcProcessReceivedImage(RpcCall& call) override;
    // A received offer in state 1 goes ahead into folder (ending in "/").
    void acceptFileTransfer(FileTask* task, const String& folder);
    void declineFileTransfer(FileTask* task);
    // The send of the file at path to contact: the offer with the one
    // method given (its namespace), or with an empty method the peer's
    // features are asked first. The task, or null when path names no file.
    FileTask* sendFile(RosterItemInfo* contact, const String& path, const String& method,
                       const String& description);
    // How long an offer of ours waits for the peer's answer.
    static constexpr int kOfferAnswerWaitMs = 120000;
    // Ends every offer of ours whose answer wait is over, with a notice, and
    // declines every incoming offer the user left unanswered as long.
    // The tick runs it.
    void endUnansweredOffers();
    // The task of a stream id, or of the current request id; null.
    FileTask* findTransfer(const String& sid);
    FileTask* findTransferByRequestId(const String& id);
    // Every task of the map as it is now (the map's lock held only while
    // copying, so that a task's own lock can be taken after it).
    std::vector<FileTask*> transferList();
    // TransferEvents: on the connection thread.
    void onXmppIbbOpen(const String& from, const String& id, XmlView open) override;
    void onXmppIbbData(const String& from, const String& id, XmlView data, bool inIq) override;
    void onXmppIbbClose(const String& from, const String& id, XmlView close) override;
    void onXmppFileTransferAccepted(const String& from, const String& id, XmlView si) override;
    void onXmppIbbOpened(const String& from, const String& id) override;
    void onXmppFileTransferError(const String& from, const String& id, XmlView error) override;
    void onXmppStreamHost(const String& from, const String& id, XmlView streamhost) override;
    void onXmppBytestreamProxy(const String& jid) override;
    void onXmppStreamHostUsed(const String& jid, const String& id) override;
    void onXmppStreamActivated(const String& from, const String& id) override;
    void onXmppStreamHostOffer(const String& from, const String& id, XmlView query) override;
    void onXmppFileTransferPeerInfo(const String& from, const String& id, XmlView query) override;
    // The streamhost the proxy named (JID, host, port, zeroconf).
    std::vector<String> streamhost();
    // Transfer threads started so far.
    int transferThreadCount();

  private:
    // What the GUI thread knew of the peer when a send began, for the
    // method choice made on the connection thread.
    struct SendChoice {
        bool socks5Usable = false;
        bool ownClient = false;
    };
    struct Streamhost {
        String jid;
        String host;
        String port;
        String zeroconf;
    };
    FileTask* addTransfer(std::unique_ptr<FileTask> task);
    // The task's entry in the contact's chat, opening the offer when tapped.
    void addTransferLabel(RosterItemInfo* contact, FileTask* task);
    // Whether a stanza from that address may act on the task: its peer's
    // full JID (or any resource when only the bare JID is known).
    static bool fromPeer(FileTask* task, const String& from);
    // Whether SOCKS5 may be used with that JID: not over HTTP binding, not
    // with an occupant of a joined room. GUI thread.
    bool socks5UsableWith(const String& jid);
    Streamhost ownStreamhost();
    // Runs body on a new transfer thread; nothing once the teardown began.
    void startTransferThread(std::function<void()> body);
    void startSendThread(FileTask* task);
    void ibbSendThread(FileTask* task);
    void socks5SendThread(const String& jid, const String& id);
    void bytestreamSendThread(const String& from, const String& id);
    void socks5ReceiveThread(const String& from, const String& id, const String& query);
    void fastModeReceive(FileTask* task, const String& id);
    // Copies the bytestream into the open target file up to the size and
    // ends the task (4 or 5).
    void receiveFromBytestream(FileTask* task);
    // Ends the task in state and closes it.
    static void endTask(FileTask* task, int state);
    void processReceivedFile(FileTask* task);
    // The teardown's step: every task closed (sockets aborted) and every
    // transfer thread joined.
    void endTransfers();

    // The transfers' state, shared by the GUI, connection and transfer
    // threads; each field names the lock that guards it.
    struct Transfers {
        Mutex mutex;
        // Every task under its stream id; never removed while the form lives.
        std::map<String, std::unique_ptr<FileTask>> tasks;  // guarded by mutex
        // Finished tasks whose stream id a new offer took over; their labels
        // still show them.
        std::vector<std::unique_ptr<FileTask>> replaced;  // guarded by mutex
        std::map<String, SendChoice> sendChoices;         // guarded by mutex
        Mutex streamhostMutex;
        Streamhost streamhost;  // guarded by streamhostMutex
        Mutex threadsMutex;
        std::vector<std::unique_ptr<WorkerThread>> threads;  // guarded by threadsMutex
        bool ended = false;                                  // guarded by threadsMutex
        // The largest scaled copy of a received picture: four fifths of the
        // form's size at its last layout (set on the GUI thread).
        std::atomic<int> pictureWidth{0};
        std::atomic<int> pictureHeight{0};
    };
    Transfers transfers_;
    // The end of the answer wait of each offer of ours, by stream id. GUI thread.
    std::map<String, std::int64_t> offerDeadlines_;
    // The incoming offers waiting for the user, by stream id. GUI thread.
    struct IncomingOffer {
        std::int64_t deadlineMs;
        std::uint64_t order;
    };
    std::map<String, IncomingOffer> incomingOffers_;
    std::uint64_t incomingOfferCount_ = 0;
    // The incoming offers declined when their wait ended, which keep their
    // task and line, by stream id, the latest last: past kEndedOffersKept
    // the oldest goes. GUI thread.
    static constexpr std::size_t kEndedOffersKept = 16;
    std::deque<String> endedOffers_;

    // ===== File commands (MainForm_FileCommands.cpp): the send-file form,
    // the offer form's answers and the cancel of a running transfer =====
  public:
    static constexpr int kSendFileFormCommand = 51106;
    static constexpr int kAcceptOfferCommand = 51107;
    static constexpr int kDeclineOfferCommand = 51108;
    static constexpr int kSendFileCommand = 51109;
    static constexpr int kCancelTransferCommand = 51110;
    static constexpr int kOpenOfferCommand = 51148;
    // The file commands; true when id is one of them (handled or not).
    bool handleFileCommand(int id);
    SendFileForm* sendFileForm() const { return sendFileForm_.get(); }

  private:
    bool openFileOffer();
    void cancelSelectedTransfer();
    // A note that the transfer has ended, with its state, or, for null, that
    // it is gone.
    void sayTransferEnded(int titleId, FileTask* task);
    FileTask* selectedTransfer();

    std::unique_ptr<SendFileForm> sendFileForm_;
    std::unique_ptr<FileOfferForm> fileOfferForm_;
    std::unique_ptr<FileBrowserForm> fileBrowserForm_;

    // ===== vCards (MainForm_VCards.cpp): avatars fetched and published, the
    // vCard and contact-information screens =====
  public:
    static constexpr int kCancelVCardCommand = 51087;
    static constexpr int kOwnVCardCommand = 51088;
    static constexpr int kContactVCardCommand = 51143;
    static constexpr int kPublishVCardCommand = 51144;
    // True when the id is a vCard command; it has then run.
    bool handleVCardCommand(int id);
    // Asks for the vCard behind the picture the contact's presence announced,
    // when it is wanted, not stored and not asked for already.
    void requestAvatar(RosterItemInfo* contact);
    void rpcOnXmppVCard(RpcCall& call) override;
    void rpcOnXmppVCardError(RpcCall& call) override;
    // Also the body of the gateway errors.
    void rpcOnXmppVCardUpdateError(RpcCall& call) override;
    // Sends the own vCard and announces its picture's hash.
    void publishOwnVCard(const String& text);
    // Nothing for a null contact.
    void openContactInfo(RosterItemInfo* contact);
    // The flags the vCard stub reads on the connection thread, copied from
    // the settings and the room bookmarks; before every vCard request.
    void refreshAvatarGate();
    bool vCardPending() const { return vCardAnswer_.pending(); }
    const String& vCardTargetJid() const { return vCardTargetJid_; }
    VCardForm* vCardForm() const { return vCardForm_.get(); }
    ContactInfoForm* contactInfoForm() const { return contactInfoForm_.get(); }
    RosterItemInfo* subscriptionContact() const { return subscriptionContact_; }
    InfoForm* vCardErrorForm() const { return vCardErrorForm_.get(); }

  private:
    // The record a vCard event or request is about: a joined room's occupant
    // by its full JID, else a contact; null when gone.
    RosterItemInfo* vCardSubject(const String& target);
    // A vCard event's JID as compared and stored: lower-case bare, but a
    // room occupant's full JID as received.
    String vCardTarget(const String& jid) const;
    bool isOwnTarget(const String& target);
    // The own hash into the settings (dated today), the client and a fresh
    // presence.
    void announceOwnHash(const String& hash);
    void showVCardError(const String& jid, XmlView error);
    // The folder browser for a contact's picture (answer 51245) or a vCard
    // photo (51247), and what its answers do.
    void choosePictureFolder(int answer);
    void saveAvatarFile();
    void leavePictureBrowser();
    // The vCard screen for the answer the user waited for.
    void showVCard(const String& target, bool own, XmlView card);

    String vCardTargetJid_;
    AwaitedAnswer vCardAnswer_;
    std::unique_ptr<ContactInfoForm> contactInfoForm_;
    std::unique_ptr<VCardForm> vCardForm_;
    std::unique_ptr<InfoForm> vCardErrorForm_;
    std::unique_ptr<FileBrowserForm> pictureBrowser_;
    // What the vCard stub may store, read on the connection thread.
    mutable Mutex avatarGateMutex_;
    bool avatarGateOn_ = false;             // guarded by avatarGateMutex_
    std::set<String> roomsWithoutAvatars_;  // guarded by avatarGateMutex_

    // ===== Settings (MainForm_Settings.cpp): the main form as the owner of
    // the settings menu and its pages =====
  public:
    // The side of this form the settings menu and its pages call.
    SettingsOwner& settingsOwner();
    // The soft keys of the main screen in the current language.
    void setMainSoftkeys();
    // Lays the form out again for the screen's size.
    void layOutToScreen();
    void applyNotifyPosition();
    SettingsForm* settingsMenu() const { return settingsMenu_.get(); }

  private:
    class SettingsSide;
    std::unique_ptr<SettingsSide> settingsSide_;
    // After the relay servers, whose connectivity test its pages run.
    std::unique_ptr<SettingsForm> settingsMenu_;

    // ===== Application commands (MainForm_AppCommands.cpp): the commands
    // that concern the application as a whole (settings, about, log-out,
    // exit, update check, traffic, status, smileys, the option toggles, the
    // contact-list filter, the screen stack) =====
  public:
    // True when id is one of them and was handled.
    bool handleAppCommand(int id);
    // The about, traffic, status, quick-status and smiley screens while they
    // exist; null otherwise.
    AboutForm* aboutForm() const { return aboutForm_.get(); }
    TrafficForm* trafficForm() const { return trafficForm_.get(); }
    StatusForm* statusForm() const { return statusForm_.get(); }
    PickListForm* quickStatusForm() const { return quickStatusForm_.get(); }
    SmileyPickerForm* smileyPicker() const { return smileyPicker_.get(); }
    UpdateForm* updateForm() const { return updateForm_.get(); }
    // Whether a manual update check is awaited.
    bool updateCheckRunning() const { return updatePollTimer_.isRunning(); }
    // Opens web pages (the help page, the links of chats); tests put a
    // recorder in its place.
    std::function<int(const String&)> openUrl;
    // Answers the manual update check in place of the update server, on the
    // GUI thread, for a harness without a network; empty: the server, on
    // the update worker.
    std::function<String()> updateSource;

  private:
    void startUpdateCheck();
    void pollUpdateCheck();
    // Ends the update worker (its request aborted) and stops waiting for it.
    void endUpdateCheck();
    void endSession();
    void openTraffic();
    void resetTraffic();
    void openStatus();
    void confirmStatus();
    void chooseQuickStatus();
    void answerCaptcha();
    void toggleSetting(bool& value, bool reloadLists);
    void openHelp();
    void filterAfterTyping();

    std::unique_ptr<AboutForm> aboutForm_;
    std::unique_ptr<TrafficForm> trafficForm_;
    std::unique_ptr<StatusForm> statusForm_;
    std::unique_ptr<PickListForm> quickStatusForm_;
    std::unique_ptr<SmileyPickerForm> smileyPicker_;
    std::unique_ptr<UpdateForm> updateForm_;
    Timer updatePollTimer_;
    // The manual update check: the request outlives the check, whose
    // destruction aborts it and joins the worker.
    RunningRequest updateRequest_;
    std::unique_ptr<UpdateCheck> updateCheck_;
    AwaitedAnswer updateAnswer_;  // the reply shows only while its wait does

    // ===== Dispatch (MainForm_Dispatch.cpp): every program command to the
    // topic that owns it, and the menus it fills =====
  public:
    // The owner of a program command (51001-51319), after the aliases.
    enum class CommandOwner {
        None,
        App,
        Contact,
        Chat,
        Room,
        Call,
        Service,
        File,
        Gateway,
        Discovery,
        VCard
    };
    static CommandOwner OwnerOfCommand(int id);
    // The id whose action an id takes (51001, 51002 and 51241 share one).
    static int CommandAlias(int id);
    int onCommand(int id) override;
    bool handleGatewayCommand(int id);
    // The commands that fill a menu or pop-up with its builder and open it.
    bool openCommandMenu(int id);
    // The open menu's commands act on the contact or room selected when it
    // opened, held by address; closing the menu lets it go.
    void showMenu(bool open, int hAlign, int vAlign) override;
    // Joins a room left earlier again (the rooms' feature fills it).
    void rejoinRoom(RosterItemInfo* room);
    // Opens the join form for a room link's JID (the rooms' feature fills it).
    void openRoomLink(const String& roomJid);

  private:
    // The address the open menu's commands act on (empty: none selected),
    // and whether one is held: from the menu's opening until it closes or
    // the command chosen from it has run.
    String menuSubject_;
    // The stream id of the transfer selected in the chat when it opened.
    String menuTransfer_;
    bool menuSubjectHeld_ = false;
    bool runningMenuItem_ = false;

    // ===== Layout (MainForm_Layout.cpp): layout, painting, keys and the
    // menus of the main screen =====
  public:
    void paint(Canvas& canvas) override;
    void keyPressed(int key) override;
    // Back on a chat returns to the contact list.
    bool backPressed() override;
    NativeEdit* focusedEdit() override;
    void penDown(int x, int y) override;
    void applyFonts() override;
    // The screen size is used whatever size is passed.
    void onSizeChanged(int width, int height) override;
    // The bounds a received picture is scaled into, set by the layout.
    int receivedPictureWidth() const { return receivedPictureWidth_; }
    int receivedPictureHeight() const { return receivedPictureHeight_; }
    // The menus, each emptied first; the first two on the form's menu panel
    // (they close the owned forms), the pop-ups on its submenu panel.
    void buildMainMenu();
    void buildContextMenu();
    void buildCallMenu();
    void buildOpenChatsMenu();
    void buildGatewaysMenu();
    void buildChatOptionsMenu();
    void buildOptionsMenu();
    void buildSystemMenu();
    void buildExtrasMenu();
    void buildResourceMenu();
    void buildNickMenu();
    // Whether a file can be offered to the contact.
    static bool CanSendFileTo(const RosterItemInfo* contact);

  private:
    void leaveAutoAway();
    void talkKey();
    void paintFilterBar(Canvas& canvas);
    bool inJoinedRooms(const RosterItemInfo* contact) const;
    bool transferSelected();
    void nickCandidates(const JoinedRoom& room, const String& roomJid, std::vector<String>& recent,
                        std::vector<String>& others);

    int receivedPictureWidth_ = 0;
    int receivedPictureHeight_ = 0;
};

// The one main form, through which the settings pages and the start-up reach
// it; null while there is none. GUI thread.
extern MainForm* TheApplication;

// The decimal number of a text (blanks around it allowed); 0 for anything
// else.
std::int32_t DecimalOrZero(const String& text);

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
