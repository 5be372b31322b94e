#pragma once

#include <vector>

#include "data/SipAccount.h"
#include "settings_ui/RecordListForm.h"

// The user's SIP accounts at the calling service: user name and server per
// row, the first row selected.
class SipProviderListForm : public RecordListForm {
  public:
    SipProviderListForm(FormManager* formManager, const std::vector<SipAccount>& accounts,
                        CommandListener* listener, int menuCommand, int rowCommand);

    // The row texts of an account.
    static std::vector<String> RowTexts(const SipAccount& account);
};
