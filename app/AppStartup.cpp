#include "app/AppStartup.h"

#include <utility>

#include "app/MainForm.h"
#include "app/StartupAccountHost.h"
#include "app/UpdateCheck.h"
#include "app/UpdateForm.h"
#include "calls/NotificationSounds.h"
#include "data/AvatarStore.h"
#include "data/ChatHistory.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "data/SmileySet.h"
#include "data/ToolkitSettings.h"
#include "foundation/DateTime.h"
#include "foundation/StringUtil.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/HttpRequest.h"
#include "net/ZConnection.h"
#include "screens/ContactPresentation.h"
#include "settings_ui/AccountSettingsForm.h"

AppStartup* TheAppStartup = nullptr;

namespace {

AccountFormFactory& accountFactory() {
    static AccountFormFactory factory;
    return factory;
}

constexpr int kSettingsFileDamagedText = 611;
constexpr int kSecretsNotReadText = 612;
constexpr int kSettingsNotCopiedText = 636;

String& StartupNotice() {
    static String notice;  // GUI thread
    return notice;
}

}  // namespace

void SetStartupNotice(const String& text) {
    StartupNotice() = text;
}

String TakeStartupNotice() {
    return std::exchange(StartupNotice(), String());
}

String SettingsDamageNotice(const SettingsDamage& damage) {
    String text;
    const int fileText = damage.copy.isEmpty() ? kSettingsNotCopiedText : kSettingsFileDamagedText;
    for (auto [found, id] :
         {std::pair{damage.file, fileText}, std::pair{damage.secrets, kSecretsNotReadText}}) {
        if (found) {
            text += (text.isEmpty() ? String() : String("\n")) + GetLangString(id);
        }
    }
    const String mark = "%FILE%";
    const int at = text.indexOf(mark);
    if (at >= 0) {
        text.replace(at, at + mark.length(), damage.copy);
    }
    return text;
}

void SetAccountFormFactory(AccountFormFactory factory) {
    accountFactory() = std::move(factory);
}

AppStartup::AppStartup(FormManager* forms)
    : forms_(forms),
      accountHost_(std::make_unique<StartupAccountHost>([this] {
          accountChanged_ = true;
          flow_->showMainForm();
      })),
      flow_(std::make_unique<StartupFlow>(*this)) {
    TheAppStartup = this;
}

AppStartup::~AppStartup() {
    flow_.reset();
    mainForm_.reset();
    accountForm_.reset();
    updateForm_.reset();
    // The sound and vibration threads read the engine's clock, which goes
    // with the program's statics: they end here, with the forms that asked.
    ShutdownSounds();
    if (TheAppStartup == this) {
        TheAppStartup = nullptr;
    }
}

void AppStartup::start() {
    // Large-screen defaults come first so that stored values still win.
    settings.applyScreenDefaults(ScreenWidth(), ScreenHeight(), PlatformType != PlatformSmartPhone);
    const SettingsDamage damage = LoadSettings();
    if (settings.uniqId.isEmpty()) {
        settings.uniqId = RandomDigits(9);
    }
    ApplyToolkitSettings(settings);
    // Roster rows, tabs and captions show each contact's presence, unread
    // and request pictures.
    UseContactPresentation();
    LoadAvatarCache(settings.avatarsSize);
    LoadSmiles();
    StartRemoteLog(settings.syslogDebugNew2);
    LoadLanguage(StartupLanguage(settings.language, HasLanguageFile));
    SetStartupNotice(SettingsDamageNotice(damage));
    PurgeHistory();
    LoadUrlCache();
    LoadIpCache();
    LoadStunCache();
    LoadTurnCache();
    flow_->start();
}

void AppStartup::showWaitBox(int noticeId, int messageId, int command, int softKeyId) {
    ShowWaitPopup(forms_, flow_.get(), GetLangString(noticeId), GetLangString(messageId), command,
                  softKeyId);
}

void AppStartup::stopWaitPopup() {
    StopWaitPopup();
}

void AppStartup::openAccountForm(const String& given) {
    const String notice = TakeStartupNotice();
    const String message = notice.isEmpty()  ? given
                           : given.isEmpty() ? notice
                                             : given + "\n" + notice;
    ++accountPagesAsked_;
    accountForm_.reset();
    if (accountFactory()) {
        accountForm_.reset(accountFactory()(forms_, message));
    } else {
        accountForm_ =
            std::make_unique<AccountSettingsForm>(forms_, accountHost_.get(), message, false);
    }
    if (accountForm_ != nullptr) {
        // Until it signs in again the account page is the program's main
        // screen, whatever main form stays behind it: Back there sends the
        // window away, and the screens it opens come back to it.
        if (forms_ != nullptr) {
            forms_->setHome(accountForm_.get());
        }
        accountForm_->show(nullptr);
    }
}

void AppStartup::makeMainForm() {
    // The old form goes first, with its session, its engine and its queued
    // calls, so none of them can reach the new one. The account page that
    // asked for it is done (this runs a loop turn after its handler).
    mainForm_.reset();
    accountForm_.reset();
    mainForm_ = std::make_unique<MainForm>(forms_);
    if (accountChanged_) {
        mainForm_->connector().setAccountChanged();
        accountChanged_ = false;
    }
}

void AppStartup::connectMainForm() {
    if (mainForm_ != nullptr) {
        mainForm_->connect();
    }
}

void AppStartup::disconnectMainForm() {
    if (mainForm_ != nullptr) {
        mainForm_->disconnect();
    }
}

void AppStartup::showUpdateForm(const String& reply) {
    updateForm_.reset();
    updateForm_ =
        std::make_unique<UpdateForm>(forms_, reply, flow_.get(), StartupFlow::kSkipUpdate);
    updateForm_->show(nullptr);
}

void AppStartup::saveSettings() {
    SaveSettings();
}

std::int32_t AppStartup::nowSeconds() {
    return DateTime::Now().seconds();
}

String AppStartup::sendUpdateRequest() {
    return request_.run([](HttpRequest& request) { return SendUpdateRequest(request); });
}

void AppStartup::abortUpdateRequest() {
    request_.abort();
}

void ShowMainForm() {
    if (TheAppStartup != nullptr) {
        TheAppStartup->flow().showMainForm();
    }
}

void ShowAccountForm(const String& message) {
    if (TheAppStartup != nullptr) {
        TheAppStartup->flow().showAccountForm(message);
    }
}
