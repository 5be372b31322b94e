/*
 * Counts stores and records the settings at each request for the main form, then deletes the page
 * at once or through the loop.
 */
#include "tests/settings_ui/AccountHost_support.h"

#include "foundation/EventLoop.h"

void AccountHost::store(const AccountFields& fields) {
    ++stores;
    StartupAccountHost::store(fields);
}

void AccountHost::recordMainForm() {
    mainForms.push_back(settings);
    if (page != nullptr && deleteAtOnce) {
        page->reset();
    } else if (page != nullptr) {
        // The page pointer is read when the posted call runs, so the host must still exist then.
        EventLoop::current()->post([this] { page->reset(); });
    }
}
