/*
 * Fills a RecordListForm with one row per SIP account; layout, commands and listener are handed to
 * the base class.
 */
#include "settings_ui/SipProviderListForm.h"

namespace {

const RecordListForm::Layout SipLayout{390, {412, 392}, {40, 60}};

}  // namespace

SipProviderListForm::SipProviderListForm(FormManager* formManager,
                                         const std::vector<SipAccount>& accounts,
                                         CommandListener* listener, int menuCommand, int rowCommand)
    : RecordListForm(formManager, SipLayout, listener, menuCommand, rowCommand) {
    for (const SipAccount& account : accounts) {
        addRow(RowTexts(account));
    }
    selectContent(0);
}

// The user name comes first, then the server; the constructor adds these rows in the order of the
// accounts.
std::vector<String> SipProviderListForm::RowTexts(const SipAccount& account) {
    return {account.userName, account.server};
}
