#pragma once

#include <cstdint>
#include <vector>

#include "data/ServerCache.h"
#include "foundation/NetworkGuid.h"
#include "foundation/String.h"
#include "platform/ProgramThread.h"

class CallQueue;
struct ConnectionShared;
class EventStubs;
class RpcCall;

// What the connection logic acts on besides the settings: the session, the
// screens, the data connection, the server cache and its address pages. The
// main form gives the real ones; tests give fakes.
class ConnectorHost {
  public:
    virtual ~ConnectorHost() = default;
    // Starts the session with the settings' account, server and options;
    // every login asks for the roster (a server sends its changes only to
    // a session that asked).
    virtual void connectSession(const String& transport, const String& captchaToken,
                                const String& captchaAnswer) = 0;
    virtual void stopSession() = 0;
    virtual void showProgress(const String& text, bool onNoticeBar) = 0;
    virtual void stopWaitPopup() = 0;
    // The account page with a language string (0: no text) and what the
    // server named after it (empty: nothing).
    virtual void showAccountForm(int langId, const String& detail) = 0;
    virtual void activateMainForm() = 0;
    virtual void sendInitialPresence(int show, const String& text, int priority) = 0;
    virtual void findBytestreamProxy() = 0;
    // Today's own avatar is known: announce its hash with the presence.
    virtual void announceOwnAvatar(const String& hash) = 0;
    // Else the own vCard is asked for (its answer brings the avatar).
    virtual void requestOwnAvatar(const String& hash) = 0;
    virtual void endCurrentCall() = 0;
    // The CAPTCHA picture for the token is shown; false when none came.
    virtual bool showCaptcha(const String& token) = 0;
    virtual void saveSettings() = 0;
    virtual bool dataConnectionUp() = 0;
    virtual void recheckDataConnection() = 0;
    virtual NetworkGuid internetDestination() = 0;
    virtual void setNetworkDestination(const NetworkGuid& destination) = 0;
    virtual std::int64_t wireBytesReceived() = 0;
    virtual std::int64_t wireBytesSent() = 0;
    virtual std::int64_t payloadBytesReceived() = 0;
    virtual std::int64_t payloadBytesSent() = 0;
    virtual void resetTrafficCounters() = 0;
    // Seconds of local time.
    virtual std::int32_t nowSeconds() = 0;
    // Server-list thread: reads one address page into hosts; 0 when read,
    // negative when the request failed. abortFetch ends a running one.
    virtual int fetchServerAddresses(const String& url, std::vector<HostPort>& hosts) = 0;
    virtual void abortFetch() = 0;
    // The session's code of its last failure (0: none known).
    virtual int lastFailure() { return 0; }
};

// Brings the session up and keeps it up: chooses transport, network
// destination and server, handles the session's connection events, and
// keeps the stored traffic totals. GUI thread, except the server-list thread,
// which it owns and joins.
class Connector {
  public:
    Connector(ConnectorHost& host, ConnectionShared& shared, EventStubs& stubs, CallQueue& queue,
              ServerCache& servers);
    ~Connector();
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    void connect();
    void connectFromSettings();
    void disconnect();

    // Bodies of the session's events.
    void onError();
    void onOpenConnection();
    void onOpenConnectionFailed();
    void onConnect();
    void onReady();
    void onAuthFailed();
    void onUserCancel();
    void onGoogleToken(const String& token);
    void onGoogleCaptcha(const String& token);
    void onSrvResolved(const String& host, const String& port);
    void onClose();
    // The server-list thread's result.
    void onServerList(RpcCall& call);

    void addTrafficCounters();
    std::int64_t sessionBytesReceived();
    std::int64_t sessionBytesSent();

    // The first roster has been shown (never cleared).
    void setRosterShown() { rosterShown_ = true; }
    bool rosterShown() const { return rosterShown_; }
    void setAccountChanged() { accountChanged_ = true; }
    void setCaptcha(const String& token, const String& answer);
    int attempts() const { return attempts_; }
    const String& transport() const { return transport_; }

  private:
    bool ownService() const;
    void chooseNetworkDestination();
    void progress(int langId);
    void joinServerList();
    void serverListThread(std::vector<String> urls, std::int32_t now, int attempt);
    void giveUp(int langId, const String& detail = String());

    ConnectorHost& host_;
    ConnectionShared& shared_;
    EventStubs& stubs_;
    CallQueue& queue_;
    ServerCache& servers_;
    int attempts_ = 0;
    String transport_;
    String captchaToken_;
    String captchaAnswer_;
    bool rosterShown_ = false;
    bool accountChanged_ = false;
    NetworkGuid destination_{};
    ProgramThread serverList_;  // joined before a new one and at the end
};
