// The commands of the service browser, its data forms and the gateway
// account screens.
#include "app/GatewayAccounts.h"
#include "app/MainForm.h"
#include "data/Settings.h"
#include "foundation/Jid.h"
#include "gui/FormManager.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/DiscoForm.h"
#include "screens/DiscoServersForm.h"
#include "screens/InfoForm.h"
#include "screens/JoinRoomForm.h"
#include "screens/XDataForm.h"
#include "settings_ui/GatewayAccountsForm.h"

namespace {

enum : int {
    kGatewayOk = 51027,
    kDiscoServers = 51093,
    kCancelBrowse = 51094,
    kCancelRegisterForm = 51095,
    kSubmitRegistration = 51096,
    kCancelCommand = 51099,
    kCancelSearchForm = 51100,
    kSubmitSearch = 51102,
    kCancelSearch = 51103,
    kSubmitCommand = 51105,
    kAimAccount = 51136,
    kIcqAccount = 51137,
    kMsnAccount = 51138,
    kYahooAccount = 51139,
    kBack = 51146,
    kBrowseServer = 51147,
    kChooseRow = 51164,
    kGatewayRemove = 51173,
    kFollowLink = 51232,
    kOwnGateway = 51235,
    kCancelRegistration = 51273,
    kCloseBrowser = 51308,
};

// The submit keys of the browser's data forms and the kind of screen each
// needs on top of the stack.
constexpr struct {
    int id;
    int kind;
} kSubmits[] = {
    {kSubmitRegistration, MainForm::kRegistrationForm},
    {kSubmitCommand, MainForm::kCommandForm},
    {kSubmitSearch, MainForm::kSearchForm},
};

// The wait popups' cancel keys and the request each drops.
constexpr struct {
    int id;
    MainForm::ServiceRequest request;
} kCancels[] = {
    {kCancelBrowse, MainForm::kBrowseRequest},
    {kCancelRegisterForm, MainForm::kRegisterFormRequest},
    {kCancelCommand, MainForm::kCommandRequest},
    {kCancelSearchForm, MainForm::kSearchFormRequest},
    {kCancelSearch, MainForm::kSearchSubmitRequest},
};

// The endpoints key of the maker's own gateway service.
const char* const kOwnGatewayKey = "OwnGatewayJid";

const char* GatewayKind(int id) {
    switch (id) {
        case kAimAccount:
            return "aim";
        case kIcqAccount:
            return "icq";
        case kMsnAccount:
            return "msn";
        case kYahooAccount:
            return "yahoo";
        default:
            return nullptr;
    }
}

}  // namespace

bool MainForm::handleDiscoveryCommand(int id) {
    if (const char* kind = GatewayKind(id)) {
        openGatewayAccount(kind, String());
        return true;
    }
    for (const auto& submit : kSubmits) {
        if (submit.id == id) {
            submitServiceForm(submit.kind, id);
            return true;
        }
    }
    for (const auto& cancel : kCancels) {
        if (cancel.id == id) {
            cancelServiceRequest(serviceAnswers_[cancel.request]);
            return true;
        }
    }
    switch (id) {
        case kGatewayOk:
        case kGatewayRemove:
            if (GatewayAccountsForm* form = gatewayScreen().form()) {
                ApplyGatewayAccount(form->gateway(), settings, contactRecords_, client_);
            }
            getFormManager()->setNext(this);
            return true;
        case kDiscoServers: {
            String own = JidDomain(client_.BareJid());
            if (!own.isEmpty() && settings.discoServers.count(own) == 0) {
                settings.discoServers[own] = String();
            }
            auto form = std::make_unique<DiscoServersForm>(getFormManager(), &commandSink_,
                                                           kBrowseServer, kCloseBrowser);
            form->show(this);
            repointScreens(serviceBrowserForm_.get(), form.get());
            serviceBrowserForm_ = std::move(form);
            return true;
        }
        case kBrowseServer: {
            String host =
                serviceBrowserForm_ != nullptr ? serviceBrowserForm_->selectedValue() : String();
            if (!host.isEmpty()) {
                retireBrowserForms();
                pushScreen(serviceBrowserForm_.get(), kServerList);
                browse(host, String());
            }
            return true;
        }
        case kCloseBrowser:
            getFormManager()->setNext(this);
            retireBrowserForms();
            return true;
        case kOwnGateway: {
            retireBrowserForms();
            String gateway = Endpoints::Get(kOwnGatewayKey);
            if (!gateway.isEmpty()) {
                browse(gateway, String());
            }
            return true;
        }
        case kChooseRow:
            actOnBrowserRow();
            return true;
        case kFollowLink: {
            StackEntry top = currentStackEntry();
            if (top.second == kCommandForm) {
                auto* form = static_cast<XDataForm*>(top.first);
                if (!form->gotoJid().isEmpty()) {
                    browse(form->gotoJid(), form->gotoNode());
                }
            }
            return true;
        }
        case kCancelRegistration:
            cancelServiceRequest(registrationAnswer_);
            return true;
        case kBack:
            leaveStackedScreen();
            return true;
        default:
            return false;
    }
}

void MainForm::cancelServiceRequest(AwaitedAnswer& answer) {
    StopWaitPopup();
    answer.drop();
    getFormManager()->setNext(topStackEntry().first);
}

void MainForm::actOnBrowserRow() {
    StackEntry top = currentStackEntry();
    if (top.second != kServiceBrowser) {
        return;
    }
    auto* browser = static_cast<DiscoForm*>(top.first);
    String jid = browser->selectedJid();
    if (!jid.isEmpty()) {
        browse(jid, browser->selectedNode());
        return;
    }
    String server = browser->serverJid();
    if (server.isEmpty()) {
        return;
    }
    String action = browser->selectedValue();
    if (action == String("register")) {
        client_.RequestRegisterForm(server);
        showWait(kCancelRegisterForm, serviceAnswers_[kRegisterFormRequest]);
    } else if (action == String("execute")) {
        // The node this browser shows: after going back, the last browse may
        // have been of another one.
        auto node = browserNodes_.find(browser);
        executeCommand(server, node != browserNodes_.end() ? node->second : browseNode_, "execute",
                       String(), String());
    } else if (action == String("search")) {
        client_.RequestSearchForm(server);
        showWait(kCancelSearchForm, serviceAnswers_[kSearchFormRequest]);
    } else if (action == String("join")) {
        openJoinRoomForm(server, true);
    }
}

void MainForm::submitServiceForm(int kind, int id) {
    StackEntry top = currentStackEntry();
    if (top.second != kind) {
        return;
    }
    auto* form = static_cast<XDataForm*>(top.first);
    switch (id) {
        case kSubmitRegistration:
            client_.SubmitRegisterForm(form->from(), form->submitXml());
            showWait(kCancelRegistration, registrationAnswer_);
            break;
        case kSubmitCommand:
            executeCommand(form->from(), commandNode_, String(), commandSession_,
                           form->submitXml());
            break;
        case kSubmitSearch:
            client_.SubmitSearch(form->from(), form->submitXml());
            showWait(kCancelSearch, serviceAnswers_[kSearchSubmitRequest]);
            break;
        default:
            break;
    }
}

void MainForm::repointScreens(Form* from, Form* to) {
    if (from == nullptr) {
        return;
    }
    for (InfoForm* screen : {errorForm_.get(), infoForm_.get(), versionInfoForm_.get()}) {
        if (screen != nullptr && screen->getBackTarget() == from) {
            screen->setBackTarget(to);
        }
    }
    for (StackEntry& entry : screenStack_) {
        if (entry.first == from) {
            entry.first = to;
        }
    }
}

void MainForm::retireBrowserForms() {
    // Those of the previous time have been out of reach since that command
    // returned.
    retiredForms_.clear();
    browserNodes_.clear();
    screenStack_.clear();
    Screen* current = getFormManager()->current();
    while (!serviceForms_.empty()) {
        std::unique_ptr<Form> form = std::move(serviceForms_.back());
        serviceForms_.pop_back();
        repointScreens(form.get(), this);
        if (current == form.get()) {
            getFormManager()->setNext(this);
        }
        retiredForms_.push_back(std::move(form));
    }
}
