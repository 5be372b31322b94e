/*
 * Supplies the about screen used by hosts that do not override makeAboutForm.
 */
#include "settings_ui/AccountPageHost.h"

#include "settings_ui/AboutForm.h"

std::unique_ptr<Form> AccountPageHost::makeAboutForm(FormManager* formManager) {
    return std::make_unique<AboutForm>(formManager);
}
