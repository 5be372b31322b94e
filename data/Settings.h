#pragma once

#include <cstdint>
#include <map>

#include "data/NetworkGuidText.h"
#include "data/RoomBookmark.h"
#include "foundation/DateTime.h"
#include "foundation/String.h"

using UsedConnections = std::map<NetworkGuid, DateTime, NetworkGuidLess>;

// The user's choices and the small facts remembered between runs, one member
// per key of the settings file, named like the key, plus the four collections
// kept beside them. There is one process-wide instance, `settings`, owned by
// the GUI thread: code reads and assigns its members directly and calls
// SaveSettings() when a change must last. Keys, kinds and defaults are listed
// once, in the table of SettingsKeys.cpp.
struct Settings {
    // Every key at its default.
    Settings();

    // On a screen 600 pixels or more wide or high the forms and menus start
    // with the medium font, and a touch screen also gets wide scroll bars.
    // Called before loading, so that values from the file still win.
    void applyScreenDefaults(int width, int height, bool touchScreen);

    String username;
    String password;
    String phone;
    String cookie;
    bool show_offline{};
    String account;
    int32_t last_update{};
    int32_t volumePopup{};
    int32_t volumeChat{};
    bool vibrateChat{};
    bool vibratePopup{};
    int32_t defaultFont{};
    int32_t rosterFont{};
    int32_t chatFont{};
    int32_t menuFont{};
    String connection_type;
    String host;
    String port;
    bool sortStatus{};
    int64_t inCounter{};
    int64_t outCounter{};
    String dateCounter;
    bool mixChatTabs{};
    String language;
    bool chatWordWrap{};
    bool showGroups{};
    bool showIMGroups{};
    String defaultDir;
    bool fullScreen{};
    bool firstRun30016{};
    bool useSmiles{};
    int32_t pingTimeout{};
    int32_t pingType{};
    bool hideEditBox{};
    bool sendTypingNotifications{};
    bool pageScroll{};
    bool compression{};
    int64_t uncompressedInCounter{};
    int64_t uncompressedOutCounter{};
    bool showTabs{};
    bool showTabContacts{};
    bool showBackgroundImage{};
    String msnUsername;
    String msnPassword;
    String icqUsername;
    String icqPassword;
    String yahooUsername;
    String yahooPassword;
    String aimUsername;
    String aimPassword;
    String codec;
    int32_t speexMode{};
    int32_t accessPoint{};
    NetworkGuid lastApn;
    int32_t volumeIncomeCallRing{};
    bool syslogDebugNew2{};
    int32_t numberOfLinesInEdit{};
    bool sendMessageByFire{};
    bool sendMessageByEnter{};
    bool hideSearchBoxNew{};
    bool chatTextAlignRight{};
    int32_t lastStatus{};
    String lastStatusText;
    // The own status texts (this one and the automatic away message) are
    // at most this many units: about five lines of the status form's field,
    // and far more than a title bar shows.
    static constexpr int MaxStatusTextUnits = 200;
    int32_t lastStatusPriority{};
    bool msnEnable{};
    bool icqEnable{};
    bool yahooEnable{};
    bool aimEnable{};
    String avatarHash;
    String avatarHashDate;
    bool avatarsEnable{};
    int32_t avatarsSize{};
    int32_t historyMessages{};
    int32_t historyWeeks{};
    bool historyEnable{};
    bool showMessageTime{};
    String srvHost;
    String srvPort;
    String uniqId;
    bool specialEffects{};
    bool systemApp{};
    bool showAvatarsLoadInfo{};
    bool useTLS{};
    bool autoAwayEnable{};
    int32_t autoAwayTimeSec{};
    String autoAwayMessage;
    bool showPhoneBook{};
    int32_t collapseMessageSize{};
    int32_t autoCollapseSize{};
    bool showNotifyScreen{};
    int32_t notifyScreenPosX{};
    int32_t notifyScreenPosY{};
    bool enablePopup{};
    bool showSendButton{};
    bool wideScroller{};
    String fileTransferType;
    String version;

    // Bookmarked rooms keyed by room "@" host.
    std::map<String, RoomBookmark> bookmarkedRooms;
    // Discovery server hosts; the values are always empty.
    std::map<String, String> discoServers;
    // When the last connection through each network destination was made.
    UsedConnections usedWifi;
    UsedConnections usedGprs;

    // The sealed texts of secrets the file held that could not be opened
    // here (no key, another key, a damaged key), by key name, or "rooms/"
    // and the bookmark's key for a room's password. While such a value stays
    // empty in memory, a save writes its sealed text back unchanged, so that
    // a damaged key loses no secret for good.
    std::map<String, String> unopenedSecrets;
};

extern Settings settings;
