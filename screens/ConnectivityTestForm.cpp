#include "screens/ConnectivityTestForm.h"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "foundation/Buffer.h"
#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "foundation/WholeFile.h"
#include "gui/ColumnHeader.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/RuledList.h"
#include "gui/Screen.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "net/NetText.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZConnection.h"
#include "platform/ProgramThread.h"

namespace {

constexpr int kBackText = 1;
constexpr int kWaitText = 190;
constexpr int kNoRelayText = 597;
constexpr int kEchoTimeoutMs = 5000;
const std::vector<int> kColumnWidths = {40, 20, 20, 20};

// The process's last results. A run publishes only while it is the current
// one, so a cancelled or replaced worker that is still running changes
// nothing.
struct TestState {
    std::mutex lock;
    std::uint64_t currentRun = 0;  // lock; 0 while no test is wanted
    std::uint64_t lastRun = 0;     // lock; the number of the latest start
    bool done = false;             // lock
    ConnectivityReport results;    // lock; the lists are not kept here
};

TestState& State() {
    static TestState state;
    return state;
}

// Applies change to the results when run is still the current test.
template <typename Change>
void Publish(std::uint64_t run, Change change) {
    TestState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.currentRun == run) {
        change(state);
    }
}

// No test is current: whatever a running worker finds is dropped.
void Forget() {
    TestState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.currentRun = 0;
}

// A new current test; its number.
std::uint64_t Begin() {
    TestState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.currentRun = ++state.lastRun;
    state.done = false;
    state.results.connectionError = 0;
    return state.currentRun;
}

}  // namespace

// One test's worker and what it works with, shared by the form and the
// worker, so the form may go while the worker still sits in a step.
struct ConnectivityRun {
    explicit ConnectivityRun(ConnectivitySteps given) : steps(std::move(given)) {}
    const ConnectivitySteps steps;
    HttpRequest request;  // the worker's; abort() from the GUI thread
    std::atomic<bool> cancel{false};
    std::atomic<bool> ended{false};  // the worker's very last step
};

namespace {

// Every worker thread not joined yet, with its run.
class Workers {
  public:
    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() { cancelAndJoinAll(); }

    void add(std::shared_ptr<ConnectivityRun> run, ProgramThread thread) {
        std::lock_guard<std::mutex> hold(lock_);
        workers_.emplace_back(std::move(run), std::move(thread));
    }
    // Joins the workers that have ended, which takes no time.
    void reap() {
        join([](const ConnectivityRun& run) { return run.ended.load(); });
    }
    void cancelAndJoinAll() {
        join([](ConnectivityRun& run) {
            run.cancel = true;
            run.request.abort();
            return true;
        });
    }

  private:
    template <typename Pick>
    void join(Pick pick) {
        std::vector<ProgramThread> picked;
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (auto it = workers_.begin(); it != workers_.end();) {
                if (pick(*it->first)) {
                    picked.push_back(std::move(it->second));
                    it = workers_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (ProgramThread& thread : picked) {
            thread.join();
        }
    }

    std::mutex lock_;
    std::vector<std::pair<std::shared_ptr<ConnectivityRun>, ProgramThread>> workers_;  // lock_
};

Workers& TheWorkers() {
    static Workers workers;
    return workers;
}

// The steps of one test on its worker, publishing as test number.
void RunConnectivityTest(ConnectivityRun& run, std::uint64_t number);

String AsText(const Buffer& buffer) {
    return String::fromUtf8Bytes(BufferText(buffer));
}

// The first line of the echo's body, without blanks around it: a line break
// inside would start a line of its own in the report.
String FirstLine(const String& body) {
    const String text = body.fromUTF8();
    int end = 0;
    while (end < text.length() && text.charAt(end) != '\r' && text.charAt(end) != '\n') {
        ++end;
    }
    return text.substring(0, end).trim();
}

}  // namespace

std::string ConnectivityReportText(const ConnectivityReport& report) {
    String text;
    auto line = [&text](const String& content) { text += content + "\r\n"; };
    if (report.connectionError != 0) {
        line(String("Start Network Connection error=") + report.connectionError);
    }
    line("HTTPS_ADDR = " + report.publicAddress);
    line("LOCAL_ADDR = " + report.mappedAddress);
    line("INTERFACE_ADDR = " + report.interfaceAddress);
    line("######### STUN LIST ###########");
    for (const ServerRecord& record : report.stun) {
        line(FormatServerRecordLine(record));
    }
    line("######### TURN LIST ###########");
    for (const ServerRecord& record : report.turn) {
        line(FormatServerRecordLine(record));
    }
    return text.toUtf8Bytes();
}

std::vector<std::vector<String>> ConnectivityRows(const std::vector<ServerRecord>& stun,
                                                  const std::vector<ServerRecord>& turn) {
    std::vector<std::vector<String>> rows;
    std::set<String> shown;
    auto add = [&rows](const ServerRecord& record) {
        rows.push_back({record.host, record.port, String() + record.replyPercent,
                        String() + record.latencyMs});
    };
    for (const ServerRecord& record : stun) {
        add(record);
        shown.insert(record.host + ":" + record.port);
    }
    for (const ServerRecord& record : turn) {
        if (shown.count(record.host + ":" + record.port) == 0) {
            add(record);
        }
    }
    return rows;
}

ConnectivitySteps DefaultConnectivitySteps(
    std::function<void(const std::atomic<bool>& cancel)> probeRelays) {
    ConnectivitySteps steps;
    steps.connect = [] { return EnsureDataConnection(); };
    steps.probeRelays = std::move(probeRelays);
    steps.stunAddresses = [](String& mapped, String& interface) {
        UDPSTUNSocket socket(TheZConnection);
        Buffer ip;
        Buffer port;
        socket.GetMappedAddr(&ip, &port);
        mapped = AsText(ip);
        socket.GetLocalAddr(&ip, &port);
        interface = AsText(ip);
        socket.Close();
    };
    steps.publicAddress = [](HttpRequest& request, const std::atomic<bool>& cancel) {
        if (cancel) {
            return String();
        }
        request.open(Endpoints::Get("PublicAddressEcho"), String(), "GET");
        request.setTimeout(kEchoTimeoutMs);
        return request.perform() == HttpRequest::kOk ? FirstLine(request.getResponse()) : String();
    };
    steps.relayList = [](bool stun) {
        std::lock_guard<Mutex> hold(RelayServerLock());
        return stun ? GetStunList() : GetTurnList();
    };
    return steps;
}

ConnectivityTestForm::ConnectivityTestForm(FormManager* formManager, ConnectivitySteps steps)
    : Form(formManager), steps_(std::move(steps)) {
    setTitle("Connectivity test", nullptr);
    header_ = std::make_unique<ColumnHeader>();
    auto list = std::make_unique<RuledList>();
    header_->init(list.get(), {"addr", "port", "level", "latency"}, kColumnWidths);
    list->init(this, ScreenWidth(), contentHeight(), kColumnWidths, header_.get());
    list->setOwnsChildren(true);
    list_ = list.get();
    replaceContentPanel(std::move(list));
    setSoftKeyText(ToolkitCommand::GoBack, kBackText, SoftKeyKind::Cancel);
    setSoftKey(kStart, "Make test", SoftKeyKind::Command);
}

ConnectivityTestForm::~ConnectivityTestForm() {
    timer_.stop();
    Forget();
    dropWorker();
    list_->clear();
}

String ConnectivityTestForm::reportPath() {
    return UserFolder() + "zelvorant_test.log";
}

std::vector<std::vector<String>> ConnectivityTestForm::rowTexts() const {
    std::vector<std::vector<String>> rows;
    for (int i = 0; i < list_->count(); ++i) {
        rows.push_back(static_cast<ColumnHeader*>(list_->get(i))->getTexts());
    }
    return rows;
}

int ConnectivityTestForm::onCommand(int id) {
    if (id == kStart) {
        start();
        return 1;
    }
    if (id == kCancel) {
        cancel();
        return 1;
    }
    return Form::onCommand(id);
}

void ConnectivityTestForm::onTimer(int baseId, std::int64_t) {
    AssertGuiThread();
    if (baseId != kTimerId) {
        return;
    }
    if (!answer_.pending()) {
        abandon();
        return;
    }
    TestState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (!state.done) {
            return;
        }
    }
    finish();
}

void ConnectivityTestForm::dropWorker() {
    if (run_ != nullptr) {
        run_->cancel = true;
        run_->request.abort();
        run_.reset();
    }
    TheWorkers().reap();
}

void ConnectivityTestForm::start() {
    AssertGuiThread();
    ShowWaitPopup(getFormManager(), &sink_, "Connectivity test", GetLangString(kWaitText), kCancel,
                  0, answer_);
    dropWorker();
    const std::uint64_t number = Begin();
    run_ = std::make_shared<ConnectivityRun>(steps_);
    TheWorkers().add(run_, ProgramThread([run = run_, number] {
                         RunConnectivityTest(*run, number);
                         run->ended = true;
                     }));
    timer_.start(this, kTimerId, kTimerPeriodMs, kTimerPeriodMs);
}

void ConnectivityTestForm::cancel() {
    abandon();
    StopWaitPopup();
    activate();
}

void ConnectivityTestForm::abandon() {
    AssertGuiThread();
    timer_.stop();
    answer_.drop();
    Forget();
    if (run_ != nullptr) {
        run_->cancel = true;
        run_->request.abort();
    }
}

void ConnectivityTestForm::finish() {
    AssertGuiThread();
    timer_.stop();
    answer_.drop();
    // The worker has set the done flag as its last step: it ends by itself.
    dropWorker();
    StopWaitPopup();
    ConnectivityReport report;
    {
        TestState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        report = state.results;
        state.currentRun = 0;
    }
    report.stun = steps_.relayList(true);
    report.turn = steps_.relayList(false);

    list_->clear();
    for (const std::vector<String>& texts : ConnectivityRows(report.stun, report.turn)) {
        auto* row = new ColumnHeader();
        row->init(list_, texts, kColumnWidths);
        list_->add(row);
    }
    // Without a row the bare column headers would read as a test still
    // under way.
    setStatus(list_->count() == 0 ? GetLangString(kNoRelayText) : String());
    // A report that cannot be written is only told on the diagnostic output.
    WriteWholeFile(reportPath(), ConnectivityReportText(report))
        .report("ConnectivityTestForm::finish()", reportPath());
    activate();
}

namespace {

void RunConnectivityTest(ConnectivityRun& run, std::uint64_t number) {
    const ConnectivitySteps& steps = run.steps;
    const int error = steps.connect();
    if (error != 0) {
        Publish(number, [error](TestState& state) {
            state.results.connectionError = error;
            state.done = true;
        });
        return;
    }
    if (run.cancel) {
        return;
    }
    steps.probeRelays(run.cancel);
    if (run.cancel) {
        return;
    }
    String mapped;
    String interface;
    steps.stunAddresses(mapped, interface);
    Publish(number, [&](TestState& state) {
        state.results.mappedAddress = mapped;
        state.results.interfaceAddress = interface;
    });
    const String address = steps.publicAddress(run.request, run.cancel);
    Publish(number, [&](TestState& state) {
        state.results.publicAddress = address;
        state.results.connectionError = 0;
        state.done = true;
    });
}

}  // namespace

void JoinConnectivityWorkers() {
    AssertGuiThread();
    TheWorkers().cancelAndJoinAll();
}
