#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

struct SettingsPageArgs;

// How the client reaches its server: transport, STARTTLS and compression
// (not offered for the account types whose connection the client decides
// itself), a manual host and port, and the keep-alive's kind and period. The
// values apply from the next connection; OK also adds the running
// connection's byte counts to the stored traffic totals.
class ConnectionSettingsForm : public SettingsPage {
  public:
    ConnectionSettingsForm(FormManager* formManager, SettingsOwner* owner,
                           const String& accountType);

    static std::unique_ptr<Form> make(const SettingsPageArgs& args);
    // Whether the transport rows are offered for an account type.
    static bool offersTransport(const String& accountType);

  protected:
    void store() override;
    void applyNow() override;

  private:
    // Built for every type; appended only when the type offers them, so that
    // a hidden row stores its value back unchanged.
    ChoiceList* transport_ = nullptr;
    CheckItem* tls_ = nullptr;
    CheckItem* compression_ = nullptr;
    EditField* host_ = nullptr;
    EditField* port_ = nullptr;
    ChoiceList* pingType_ = nullptr;
    ChoiceList* pingTimeout_ = nullptr;
};
