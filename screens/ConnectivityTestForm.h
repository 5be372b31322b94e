#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "data/ServerCache.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "gui/AwaitedAnswer.h"
#include "gui/Form.h"
#include "net/HttpRequest.h"
#include "screens/FormCommandSink.h"

class ColumnHeader;
class RuledList;
struct ConnectivityRun;

// What the last test found that got so far; the addresses keep the values of
// the last test that reached them.
struct ConnectivityReport {
    int connectionError = 0;  // 0, or the failure code of the data connection
    String publicAddress;     // the body of the public-address echo's answer
    String mappedAddress;     // as the STUN server sees us
    String interfaceAddress;  // the local interface's
    std::vector<ServerRecord> stun;
    std::vector<ServerRecord> turn;
};

// The report file's text: UTF-8 lines ending in CR LF.
std::string ConnectivityReportText(const ConnectivityReport& report);
// The table rows: every STUN server in list order, then each TURN server not
// already shown, as (host, port, level, latency).
std::vector<std::vector<String>> ConnectivityRows(const std::vector<ServerRecord>& stun,
                                                  const std::vector<ServerRecord>& turn);

// The steps of one test, each run on the test's worker thread. cancel is set
// when the test is no longer wanted (cancelled, replaced or the form going);
// a step that takes long checks it. request is the test's own, aborted from
// the GUI thread at teardown.
struct ConnectivitySteps {
    // 0 when the data connection is up, else the failure code.
    std::function<int()> connect;
    // A forced pass over every STUN and TURN server.
    std::function<void(const std::atomic<bool>& cancel)> probeRelays;
    // The STUN-mapped and the local interface address (IP texts).
    std::function<void(String& mapped, String& interface)> stunAddresses;
    // The public address from the echo; empty when it did not answer.
    std::function<String(HttpRequest& request, const std::atomic<bool>& cancel)> publicAddress;
    // The lists shown and reported (read on the GUI thread).
    std::function<std::vector<ServerRecord>(bool stun)> relayList;
};

// The real steps: the process's data connection, a UDP STUN socket on it,
// an HTTPS GET of the "PublicAddressEcho" endpoint (5 s) and the cached
// lists; probeRelays as given (the main form's relay servers, which must
// outlive every worker: the main form calls JoinConnectivityWorkers before
// they go).
ConnectivitySteps DefaultConnectivitySteps(
    std::function<void(const std::atomic<bool>& cancel)> probeRelays);

// Shows how the network looks to the call engine: the data connection, the
// public, mapped and interface addresses and the measured STUN and TURN
// servers, in a four-column table and in the report file zelvorant_test.log
// of the user folder (written whole).
//
// One test runs at a time on a worker thread. Cancelling stops waiting for
// it at once; the worker then ends at its next step and writes nothing, since
// only the current test may publish results (under the results' lock). The
// GUI thread never waits for a worker: a new test and the form's destruction
// cancel the running one and leave it to end on its own (the data connection
// and the STUN step cannot be cut short); it owns what it works with, and a
// worker that has ended is joined at the next start or teardown of a form.
// UI thread only, but for the worker.
class ConnectivityTestForm : public Form {
  public:
    static constexpr int kStart = 255;
    static constexpr int kCancel = 254;
    static constexpr int kTimerId = 877;
    static constexpr int kTimerPeriodMs = 1000;

    ConnectivityTestForm(FormManager* formManager, ConnectivitySteps steps);
    ~ConnectivityTestForm() override;

    int onCommand(int id) override;
    void onTimer(int baseId, std::int64_t instance) override;

    // The report's path in the user folder.
    static String reportPath();
    bool isTesting() const { return timer_.isRunning(); }
    RuledList& resultList() { return *list_; }
    // The texts of the table's rows, header excluded.
    std::vector<std::vector<String>> rowTexts() const;

  private:
    void start();
    void cancel();
    // The test ends unseen (the user left its wait): nothing opens.
    void abandon();
    void finish();
    // Cancels the running worker and lets it end on its own.
    void dropWorker();

    ConnectivitySteps steps_;
    RuledList* list_ = nullptr;  // the content panel, owned by Form
    std::unique_ptr<ColumnHeader> header_;
    Timer timer_;
    FormCommandSink sink_{*this};
    std::shared_ptr<ConnectivityRun> run_;  // GUI thread; the worker holds its copy
    AwaitedAnswer answer_;                  // the test's wait on screen
};

// Cancels every connectivity worker still running and waits until each has
// ended: for the teardown of what their steps use (the main form's relay
// servers). GUI thread.
void JoinConnectivityWorkers();
