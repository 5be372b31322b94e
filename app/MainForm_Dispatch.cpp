#include <array>
#include <utility>

#include "app/ChatConstants.h"
#include "app/GatewayAccounts.h"
#include "app/MainForm.h"
#include "data/FileTask.h"
#include "data/Settings.h"
#include "gui/ChatPanel.h"
#include "gui/LangTable.h"
#include "settings_ui/GatewayAccountsForm.h"

namespace {

constexpr int kFirstCommand = 51001;
constexpr int kCommandCount = 319;

using Owner = MainForm::CommandOwner;

// One run of ids with the same owner: [first, last].
struct Run {
    int first;
    int last;
    Owner owner;
};

// Every id of the program's range that has an action, by the feature that
// acts on it; the rest fall through to the toolkit.
constexpr Run kRuns[] = {
    // The application's own commands and the pop-up menus they open.
    {51003, 51003, Owner::App},
    {51011, 51015, Owner::App},
    {51020, 51022, Owner::App},
    {51025, 51026, Owner::App},
    {51056, 51057, Owner::App},
    {51068, 51068, Owner::App},
    {51078, 51078, Owner::App},
    {51130, 51130, Owner::App},
    {51135, 51135, Owner::App},
    {51140, 51140, Owner::App},
    {51146, 51146, Owner::App},
    {51155, 51155, Owner::App},
    {51158, 51158, Owner::App},
    {51161, 51162, Owner::App},
    {51166, 51167, Owner::App},
    {51192, 51192, Owner::App},
    {51198, 51198, Owner::App},
    {51206, 51206, Owner::App},
    {51216, 51216, Owner::App},
    {51222, 51223, Owner::App},
    {51230, 51230, Owner::App},
    {51236, 51236, Owner::App},
    {51248, 51248, Owner::App},
    {51253, 51253, Owner::App},
    // Contacts.
    {51005, 51007, Owner::Contact},
    {51016, 51016, Owner::Contact},
    {51018, 51019, Owner::Contact},
    {51033, 51033, Owner::Contact},
    {51065, 51067, Owner::Contact},
    {51069, 51069, Owner::Contact},
    {51077, 51077, Owner::Contact},
    {51134, 51134, Owner::Contact},
    {51141, 51141, Owner::Contact},
    {51165, 51165, Owner::Contact},
    {51238, 51240, Owner::Contact},
    {51242, 51242, Owner::Contact},
    {51244, 51244, Owner::Contact},
    {51261, 51261, Owner::Contact},
    // vCards and pictures of the contact-information screen.
    {51087, 51088, Owner::VCard},
    {51143, 51144, Owner::VCard},
    {51245, 51247, Owner::VCard},
    // Chats.
    {51008, 51010, Owner::Chat},
    {51062, 51062, Owner::Chat},
    {51086, 51086, Owner::Chat},
    {51184, 51185, Owner::Chat},
    {51212, 51212, Owner::Chat},
    {51214, 51214, Owner::Chat},
    {51224, 51224, Owner::Chat},
    {51227, 51227, Owner::Chat},
    {51231, 51231, Owner::Chat},
    {51233, 51233, Owner::Chat},
    {51275, 51276, Owner::Chat},
    {51278, 51278, Owner::Chat},
    {51318, 51319, Owner::Chat},
    // Rooms.
    {51029, 51032, Owner::Room},
    {51034, 51053, Owner::Room},
    {51081, 51082, Owner::Room},
    {51085, 51085, Owner::Room},
    {51089, 51092, Owner::Room},
    {51203, 51204, Owner::Room},
    {51220, 51220, Owner::Room},
    // Calls.
    {51131, 51131, Owner::Call},
    {51179, 51180, Owner::Call},
    {51188, 51189, Owner::Call},
    {51196, 51196, Owner::Call},
    {51201, 51201, Owner::Call},
    {51205, 51205, Owner::Call},
    {51284, 51285, Owner::Call},
    {51287, 51287, Owner::Call},
    {51309, 51310, Owner::Call},
    {51312, 51312, Owner::Call},
    {51314, 51314, Owner::Call},
    {51316, 51317, Owner::Call},
    // The calling service.
    {51017, 51017, Owner::Service},
    {51058, 51059, Owner::Service},
    {51070, 51073, Owner::Service},
    {51114, 51129, Owner::Service},
    {51159, 51160, Owner::Service},
    {51181, 51181, Owner::Service},
    {51187, 51187, Owner::Service},
    {51190, 51191, Owner::Service},
    {51194, 51194, Owner::Service},
    {51197, 51197, Owner::Service},
    {51200, 51200, Owner::Service},
    {51202, 51202, Owner::Service},
    // File transfer.
    {51106, 51110, Owner::File},
    {51148, 51148, Owner::File},
    // Gateways.
    {51027, 51027, Owner::Gateway},
    {51136, 51139, Owner::Gateway},
    {51173, 51173, Owner::Gateway},
    // Discovery, registration, commands and search.
    {51093, 51096, Owner::Discovery},
    {51099, 51100, Owner::Discovery},
    {51102, 51103, Owner::Discovery},
    {51105, 51105, Owner::Discovery},
    {51147, 51147, Owner::Discovery},
    {51164, 51164, Owner::Discovery},
    {51232, 51232, Owner::Discovery},
    {51235, 51235, Owner::Discovery},
    {51273, 51273, Owner::Discovery},
    {51308, 51308, Owner::Discovery},
};

constexpr std::array<Owner, kCommandCount> BuildOwners() {
    std::array<Owner, kCommandCount> owners{};
    for (auto& owner : owners) {
        owner = Owner::None;
    }
    for (const Run& run : kRuns) {
        for (int id = run.first; id <= run.last; ++id) {
            owners[static_cast<size_t>(id - kFirstCommand)] = run.owner;
        }
    }
    return owners;
}

constexpr std::array<Owner, kCommandCount> kOwners = BuildOwners();

// Gateway names of the account-form commands 51136-51139.
constexpr const char* kGatewayForms[] = {"aim", "icq", "msn", "yahoo"};

}  // namespace

int MainForm::CommandAlias(int id) {
    switch (id) {
        case 51001:
            return 51135;
        case 51002:
            return 51134;
        case 51241:
            return 51246;
        default:
            return id;
    }
}

MainForm::CommandOwner MainForm::OwnerOfCommand(int id) {
    const auto index = static_cast<unsigned>(id - kFirstCommand);
    if (index >= static_cast<unsigned>(kCommandCount)) {
        return Owner::None;
    }
    return kOwners[index];
}

int MainForm::onCommand(int id) {
    if (id == ToolkitCommand::MenuItemChosen) {
        // The item's command runs after the menu closed, on what it held.
        runningMenuItem_ = true;
        const int result = Form::onCommand(id);
        runningMenuItem_ = false;
        if (!isMenuOpen()) {
            menuSubjectHeld_ = false;
        }
        return result;
    }
    if (id == kFirstRowCommand) {
        // The chat menu's own command, outside the program's numbered range.
        return handleChatCommand(id) ? 1 : 0;
    }
    if (handleRequestCommand(id)) {
        return 1;
    }
    if (id == kChatTypingCommand) {
        // Only the chat on screen takes keys.
        onChatTyping(currentChatView_ != nullptr ? currentChatView_->input() : nullptr);
        return 1;
    }
    const int action = CommandAlias(id);
    bool handled = false;
    switch (OwnerOfCommand(action)) {
        case Owner::None:
            break;
        case Owner::App:
            handled = openCommandMenu(action) || handleAppCommand(action);
            break;
        case Owner::Contact:
            handled = handleContactCommand(action);
            break;
        case Owner::Chat:
            handled = handleChatCommand(action);
            break;
        case Owner::Room:
            handled = handleRoomCommand(action);
            break;
        case Owner::Call:
            handled = handleCallCommand(action);
            break;
        case Owner::Service:
            handled = handleServiceCommand(action);
            break;
        case Owner::File:
            handled = handleFileCommand(action);
            break;
        case Owner::Gateway:
            handled = handleGatewayCommand(action);
            break;
        case Owner::Discovery:
            handled = handleDiscoveryCommand(action);
            break;
        case Owner::VCard:
            // 51241 and 51246 share their action but not the browser's answer.
            handled = handleVCardCommand(id);
            break;
    }
    if (handled) {
        return 1;
    }
    // A feature not in place yet passes its ids on like ids without action.
    return Form::onCommand(id);
}

bool MainForm::openCommandMenu(int id) {
    if (id == 51130 || id == 51216) {
        // The contact menu needs a contact or chat to act on; its key says
        // so rather than do nothing.
        if (id == 51216 && selectedContact() == nullptr) {
            showNotice(GetLangString(kChooseFirstText));
            return true;
        }
        id == 51130 ? buildMainMenu() : buildContextMenu();
        showMenu(true, id == 51130 ? 0 : 1, 0);
        return true;
    }
    static const std::pair<int, void (MainForm::*)()> kPopups[] = {
        {51003, &MainForm::buildOptionsMenu},  {51025, &MainForm::buildSystemMenu},
        {51026, &MainForm::buildGatewaysMenu}, {51056, &MainForm::buildOpenChatsMenu},
        {51161, &MainForm::buildExtrasMenu},   {51192, &MainForm::buildCallMenu},
        {51222, &MainForm::buildNickMenu},     {51223, &MainForm::buildChatOptionsMenu},
        {51230, &MainForm::buildResourceMenu},
    };
    for (const auto& [command, build] : kPopups) {
        if (command == id) {
            (this->*build)();
            showSubmenu(true);
            return true;
        }
    }
    return false;
}

void MainForm::showMenu(bool open, int hAlign, int vAlign) {
    if (open && !isMenuOpen()) {
        const RosterItemInfo* subject = selectedContact();
        menuSubject_ = subject != nullptr ? subject->jid : String();
        const FileTask* transfer = selectedTransfer();
        menuTransfer_ = transfer != nullptr ? transfer->Sid() : String();
        menuSubjectHeld_ = true;
    } else if (!open && !runningMenuItem_) {
        menuSubjectHeld_ = false;
    }
    Form::showMenu(open, hAlign, vAlign);
}

bool MainForm::handleGatewayCommand(int id) {
    if (id >= 51136 && id <= 51139) {
        openGatewayAccount(kGatewayForms[id - 51136], String());
        return true;
    }
    if (id != GatewayAccountScreen::OkCommand && id != GatewayAccountScreen::RemoveCommand) {
        return false;
    }
    if (GatewayAccountsForm* screen = gatewayScreen().form()) {
        ApplyGatewayAccount(screen->gateway(), settings, contactRecords_, client_);
    }
    activate();
    return true;
}

// A room left earlier is joined again as its bookmark says.
void MainForm::rejoinRoom(RosterItemInfo* room) {
    if (room != nullptr) {
        joinSavedRoom(NormalizeJid(room->jid));
    }
}
// A room named by a link opens the join form for it.
void MainForm::openRoomLink(const String& roomJid) {
    openJoinRoomForm(roomJid, true);
}
