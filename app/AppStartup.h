#pragma once

#include <functional>
#include <memory>

#include "app/RunningRequest.h"
#include "app/StartupFlow.h"
#include "data/SettingsFile.h"
#include "foundation/String.h"

class Form;
class FormManager;
class MainForm;
class StartupAccountHost;
class UpdateForm;

// Makes the account page in place of the settings pages' own (tests record
// what it is asked with); null restores the real one.
using AccountFormFactory = std::function<Form*(FormManager* forms, const String& message)>;
void SetAccountFormFactory(AccountFormFactory factory);

// The real start-up host: owns the one main form, the account page (with its
// host) and the update form, each replaced by the next of its kind, and runs
// the start-up flow over them. Made once by the program's entry after the toolkit's own
// start; lives until the program ends. GUI thread, except the update
// request, which runs on the update worker.
class AppStartup : public StartupHost {
  public:
    explicit AppStartup(FormManager* forms);
    ~AppStartup() override;
    AppStartup(const AppStartup&) = delete;
    AppStartup& operator=(const AppStartup&) = delete;

    // The rest of the program's initialisation (settings, caches, language)
    // after the toolkit's, then the start-up flow.
    void start();

    StartupFlow& flow() { return *flow_; }
    MainForm* mainForm() { return mainForm_.get(); }
    Form* accountForm() { return accountForm_.get(); }
    UpdateForm* updateForm() { return updateForm_.get(); }
    // The account rules and the settings menu's owner of the account page.
    StartupAccountHost* accountHost() { return accountHost_.get(); }

    // StartupHost
    void showWaitBox(int noticeId, int messageId, int command, int softKeyId) override;
    void stopWaitPopup() override;
    void openAccountForm(const String& message) override;
    void makeMainForm() override;
    void connectMainForm() override;
    void disconnectMainForm() override;
    void showUpdateForm(const String& reply) override;
    void saveSettings() override;
    std::int32_t nowSeconds() override;
    String sendUpdateRequest() override;
    void abortUpdateRequest() override;

    // How many times an account page was asked for (the smoke run ends at
    // the first).
    int accountPagesAsked() const { return accountPagesAsked_; }

  private:
    FormManager* forms_;
    std::unique_ptr<StartupAccountHost> accountHost_;
    // The account page was confirmed: the next main form starts with a
    // fresh check of the data connection.
    bool accountChanged_ = false;
    std::unique_ptr<UpdateForm> updateForm_;
    std::unique_ptr<Form> accountForm_;
    std::unique_ptr<MainForm> mainForm_;
    // Goes first: its update worker is joined before what it calls.
    std::unique_ptr<StartupFlow> flow_;
    int accountPagesAsked_ = 0;
    RunningRequest request_;  // the update request, on the update worker
};

// The one start-up host; null before it is made. GUI thread.
extern AppStartup* TheAppStartup;

// A new main form that connects, made at the next turn of the loop (the
// caller may be a handler of a form that goes).
void ShowMainForm();
// A new account page with the message (empty: none).
void ShowAccountForm(const String& message);

// What the start found damaged in the stored settings, told to the user
// once: by the first account page or else when the main form is first ready.
// Take gives it and leaves it empty. GUI thread.
void SetStartupNotice(const String& text);
String TakeStartupNotice();
// The notice for what a load of the settings found damaged, naming the copy
// of a damaged file; empty for none.
String SettingsDamageNotice(const SettingsDamage& damage);
