#include "app/MainForm.h"

#include <algorithm>

#include "app/ChatConstants.h"
#include "app/GatewayAccounts.h"
#include "app/MainFormSettingsSide.h"
#include "app/PhoneBookImport.h"
#include "app/RelayServers.h"
#include "app/SipLists.h"
#include "app/UpdateCheck.h"
#include "app/UpdateForm.h"
#include "calls/SessionReader.h"
#include "data/FileTask.h"
#include "data/JoinedRoom.h"
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "foundation/Clock.h"
#include "foundation/EventLoop.h"
#include "foundation/LineReader.h"
#include "foundation/StringUtil.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/HintBalloon.h"
#include "gui/ImageTable.h"
#include "gui/InputDialog.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "gui/TabStrip.h"
#include "gui/TextBox.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "net/ZConnection.h"
#include "platform/HeapRelease.h"
#include "screens/AddContactForm.h"
#include "screens/CallForm.h"
#include "screens/CaptchaForm.h"
#include "screens/ConnectivityTestForm.h"
#include "screens/ContactConfirmForm.h"
#include "screens/ContactInfoForm.h"
#include "screens/DiscoServersForm.h"
#include "screens/FileBrowserForm.h"
#include "screens/FileOfferForm.h"
#include "screens/GroupChoiceForm.h"
#include "screens/IncomingCallForm.h"
#include "screens/InfoForm.h"
#include "screens/JoinRoomForm.h"
#include "screens/MemberListForm.h"
#include "screens/RosterListPanel.h"
#include "screens/SendFileForm.h"
#include "screens/VCardForm.h"
#include "screens/VideoCallForm.h"
#include "screens/XDataForm.h"
#include "settings_ui/AboutForm.h"
#include "settings_ui/BalanceForm.h"
#include "settings_ui/CallRouteForm.h"
#include "settings_ui/PickListForm.h"
#include "settings_ui/RatesForm.h"
#include "settings_ui/SettingsForm.h"
#include "settings_ui/SettingsOwner.h"
#include "settings_ui/SmileyPickerForm.h"
#include "settings_ui/StatusForm.h"
#include "settings_ui/TrafficForm.h"

MainForm* TheApplication = nullptr;

namespace {

constexpr int kSecondRowCommand = 51005;
constexpr int kTitleRightIcon = 51253;
constexpr int kTitleLeftIcon = 51135;
constexpr int kWhite = 0xFFFFFF;
constexpr int kNoContactsOnlineText = 618;
constexpr int kBalloonImage = 161;
constexpr int kFilterImage = 34;

}  // namespace

MainForm::MainForm(FormManager* formManager)
    : MainForm(formManager, Clock::monotonic(), TheServerCache()) {}

MainForm::MainForm(FormManager* formManager, const Clock& clock, ServerCache& servers)
    : Form(formManager),
      clock_(clock),
      servers_(servers),
      loop_(EventLoop::current()),
      stubs_(callQueue_, shared_, *this, clock),
      client_(&stubs_),
      engine_(&stubs_),
      connector_(*this, shared_, stubs_, callQueue_, servers),
      duties_(*this, shared_, clock) {
    TheApplication = this;
    // Back on every other screen leads back here in the end; here it sends
    // the window away.
    if (formManager != nullptr) {
        formManager->setHome(this);
    }
    KeepHeapTrimThreshold();
    stubs_.setTransferEvents(this);
    engine_.SetSessionReader(OnSession);
    UseEngineMedia();
    filterMode_ = !settings.hideSearchBoxNew;
    bytestreamProxy_ = Endpoints::Get("BytestreamProxyJid");

    getTitleBar().setAlign(TextBox::AlignLeft);
    getNoticeBar().setAlign(TextBox::AlignLeft);

    ownContent_ = replaceContentPanel(std::unique_ptr<ListPanel>(groupView(String())));

    // The form's own header strip serves as the group tab strip.
    rebuildTabStrips();
    setHeaderVisible(settings.showTabs);

    if (settings.firstRun30016 && !settings.username.isEmpty()) {
        importConferences();
    }

    noticeBalloon_ = std::make_unique<HintBalloon>();
    noticeBalloon_->setIcon(GetImage(kBalloonImage));
    noticeBalloon_->setPosition(settings.notifyScreenPosX, settings.notifyScreenPosY);

    setUpFilter();

    getTitleBar().setCommand(WidgetEvent::TitleRightIcon, kTitleRightIcon);
    getTitleBar().setCommand(WidgetEvent::TitleLeftIcon, kTitleLeftIcon);
    setSoftKeyText(kLeftSoftKey, 43, SoftKeyKind::Command);
    setSoftKeyText(kRightSoftKey, 164, SoftKeyKind::Back);

    importPhoneBook(settings.showPhoneBook);
    restoreBookmarkedRooms();
    setUpCallingService();
    refreshAvatarGate();
    startTimers();
}

void MainForm::setUpFilter() {
    filterField_.init(this, String(), String(), InputMode::Spell, 1);
    filterField_.setFrameColor(kWhite);
    filterField_.setFocusFrameColor(kWhite);
    filterField_.setFocusBackground(kWhite);
    filterField_.setFont(Font(settings.rosterFont));
    filterField_.setIcon(GetImage(kFilterImage));
    filterBarHeight_ = filterField_.getHeight() + 1;
    filterField_.setCommand(WidgetEvent::ValueChanged, kFilterChanged);

    filterResults_ = std::make_unique<RosterListPanel>();
    filterResults_->init(this, ScreenWidth(), clientHeight() - filterBarHeight_, kOpenChatCommand);
    filterResults_->setSecondCommand(kSecondRowCommand);
    filterResults_->setShowAvatars(settings.avatarsEnable);
}

void MainForm::startTimers() {
    tickTimer_.start(this, TickDuties::kTick, kTickMs, kTickMs);
    keepAliveTimer_.start(this, TickDuties::kKeepAlive, settings.pingTimeout, settings.pingTimeout);
    // A minute after the start, then every three minutes (a periodic timer
    // ticks first after one period).
    gatewayProbeTimer_.start(this, TickDuties::kGatewayProbes, kFirstGatewayProbeMs, 0);
    botPresenceTimer_.start(this, TickDuties::kBotPresence, kBotPresenceMs, kBotPresenceMs);
}

void MainForm::stopTimers() {
    tickTimer_.stop();
    busyTickTimer_.stop();
    keepAliveTimer_.stop();
    gatewayProbeTimer_.stop();
    statusClearTimer_.stop();
    commandTimer106_.stop();
    commandTimer107_.stop();
    botPresenceTimer_.stop();
    serviceWaitTimer_.stop();
    callWaitTimer_.stop();
}

// The teardown. The stubs end first: a back-off wait on the connection
// thread wakes, every listener call under way returns and later ones do
// nothing. Then the session stops and the records go; the members go last,
// the engine (whose thread it joins) and the client before the queues, so a
// call still queued is dropped with them and never reaches another form.
MainForm::~MainForm() {
    StopWaitPopup();
    stopTimers();
    // A connectivity test left running probes this form's relay servers.
    JoinConnectivityWorkers();
    shared_.stop = true;
    stubs_.shutDown();
    endTransfers();
    client_.Stop();
    callQueue_.close();
    rosterQueue_.close();

    for (const auto& [key, room] : joinedRooms_) {
        // Its record is listed with the contacts but owned by the room.
        auto listed = contacts_.find(key);
        if (listed != contacts_.end() && listed->second == room->roomItem.get()) {
            contacts_.erase(listed);
        }
        delete room;
    }
    joinedRooms_.clear();

    // The lent view goes back to its owner before any view is deleted.
    replaceContentPanel(std::move(ownContent_)).release();
    currentChatView_ = nullptr;
    currentChatContact_ = nullptr;
    composingContact_ = nullptr;
    chatViews_.clear();
    gatewayScreen_.reset();
    for (RosterListPanel* view : MapValues(groupViews_)) {
        delete view;
    }
    groupViews_.clear();
    filterResults_.reset();

    spareTabs_.reset();
    chatTabs_ = nullptr;
    groupTabs_ = nullptr;
    for (RosterItemInfo* contact : temporaryContacts_) {
        delete contact;
    }
    temporaryContacts_.clear();
    for (RosterItemInfo* contact : MapValues(contacts_)) {
        delete contact;
    }
    contacts_.clear();
    noticeBalloon_.reset();
    closeSubForms();

    if (TheApplication == this) {
        TheApplication = nullptr;
    }
}

void MainForm::closeSubForms(int) {
    contactInfoForm_.reset();
    callForm_.reset();
    incomingCallForm_.reset();
    incomingVideoCallForm_.reset();
    videoCallForm_.reset();
    while (!serviceForms_.empty()) {
        serviceForms_.back().reset();
        serviceForms_.pop_back();
    }
    screenStack_.clear();
    browserNodes_.clear();
    retiredForms_.clear();
    errorForm_.reset();
    affiliationListForm_.reset();
    captchaForm_.reset();
    inputDialog_.reset();
    addContactForm_.reset();
    memberListForm_.reset();
    groupChoiceForm_.reset();
    vCardForm_.reset();
    vCardErrorForm_.reset();
    roomConfigForm_.reset();
    fileOfferForm_.reset();
    fileBrowserForm_.reset();
    subscriptionForm_.reset();
    requestList_.reset();
    infoForm_.reset();
    removalForm_.reset();
    joinRoomForm_.reset();
    versionInfoForm_.reset();
    serviceBrowserForm_.reset();
    updateForm_.reset();
    linkPicker_.reset();
    sendFileForm_.reset();
    callRouteForm_.reset();
    ratesForm_.reset();
    balanceForm_.reset();
    sipLists_->closeForms();
    settingsMenu_.reset();
    aboutForm_.reset();
    trafficForm_.reset();
    statusForm_.reset();
    quickStatusForm_.reset();
    smileyPicker_.reset();
}

void MainForm::showView(ListPanel* view) {
    // The slot's panel before is always a lent one: the form's own waits in
    // ownContent_ from the construction on.
    replaceContentPanel(std::unique_ptr<ListPanel>(view)).release();
}

void MainForm::pushScreen(Form* form, int kind) {
    if (form != nullptr) {
        screenStack_.emplace_back(form, kind);
    }
}

void MainForm::popScreen() {
    if (!screenStack_.empty()) {
        screenStack_.pop_back();
    }
}

// The device's Back key leaves a screen of the stack without a command: the
// screens above the one a command came from were left then.
void MainForm::dropLeftScreens() {
    Screen* current = getFormManager()->current();
    const bool stacked =
        std::any_of(screenStack_.begin(), screenStack_.end(),
                    [current](const StackEntry& entry) { return entry.first == current; });
    while (stacked && topStackEntry().first != current) {
        popScreen();
    }
}

MainForm::StackEntry MainForm::currentStackEntry() {
    dropLeftScreens();
    return topStackEntry();
}

void MainForm::leaveStackedScreen() {
    dropLeftScreens();
    popScreen();
    getFormManager()->setNext(topStackEntry().first);
}

MainForm::StackEntry MainForm::topStackEntry() {
    if (screenStack_.empty()) {
        return {this, kNoScreen};
    }
    return screenStack_.back();
}

RosterListPanel* MainForm::groupView(const String& name) {
    RosterListPanel*& view = groupViews_[name];
    if (view == nullptr) {
        view = new RosterListPanel();
        view->init(this, ScreenWidth(), contentHeight(), kOpenChatCommand);
        view->setSecondCommand(kSecondRowCommand);
        view->setShowAvatars(settings.avatarsEnable);
        view->setEmptyText(GetLangString(kNoContactsOnlineText));
    }
    if (view == filteredView_ && filterResults_ != nullptr) {
        return filterResults_.get();
    }
    return view;
}

// Bookmarked rooms of an older version, one "room@host;description" a line.
void MainForm::importConferences() {
    LineReader reader(1024);
    if (reader.Open(AppFolder + "conferences.txt") != 0) {
        return;
    }
    const std::vector<String> account = SplitString(settings.username, "@");
    const String nick = account.empty() ? String() : account.front();
    String line;
    while (reader.ReadLine(line)) {
        const std::vector<String> pieces = SplitString(line, ";");
        if (pieces.empty()) {
            continue;
        }
        const String& address = pieces[0];
        RoomBookmark bookmark;
        const int at = address.indexOf("@");
        bookmark.room = at < 0 ? address : address.substring(0, at);
        bookmark.host = at < 0 ? String() : address.substring(at + 1);
        bookmark.nick = nick;
        if (pieces.size() > 1) {
            bookmark.descr = pieces[1];
        }
        settings.bookmarkedRooms[address] = bookmark;
    }
}

void MainForm::onTimer(int baseId, std::int64_t instance) {
    switch (baseId) {
        case TickDuties::kTick:
            duties_.tick(callQueue_, rosterQueue_, *this);
            if (duties_.busy()) {
                busyTickTimer_.start(this, TickDuties::kTick, kBusyTickMs, 0);
            }
            endUnansweredOffers();
            expireStrangerRequests();
            // The connection thread changes the state and starts its wait
            // without a queued call: the caption follows at the next tick.
            if (captionConnection() != captionShown_) {
                updateCaption();
            }
            break;
        case TickDuties::kKeepAlive:
            duties_.keepAlive();
            break;
        case kStatusClearTimer:
            showStatus(String());
            break;
        case kCommandTimer107:
            refocusChatInput();
            break;
        case TickDuties::kGatewayProbes:
            if (gatewayProbeTimer_.period() == 0) {
                gatewayProbeTimer_.start(this, TickDuties::kGatewayProbes, kGatewayProbeMs,
                                         kGatewayProbeMs);
            }
            duties_.probeGateways();
            break;
        case TickDuties::kBotPresence: {
            // Nothing until the calling service names its bot: a presence
            // to an empty address would go to every contact.
            const String bot = Endpoints::Get("ServiceBotJid");
            if (!bot.isEmpty()) {
                duties_.presenceToBot(bot);
            }
            break;
        }
        case kCommandTimer106:
            handleAppCommand(kFilterTimeout);
            break;
        case kUpdatePollTimer:
            pollUpdateCheck();
            break;
        case kServiceWaitTimer:
            serviceWaitExpired();
            break;
        case kCallWaitTimer:
            retryCall();
            break;
        default:
            Form::onTimer(baseId, instance);
            break;
    }
}
