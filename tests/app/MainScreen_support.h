#pragma once

#include <gtest/gtest.h>

#include "calls/NotificationSounds.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/WaitPopup.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainFormContacts_support.h"

// A logged-in main form with the list flat, chat tabs on, no message times,
// history or typing notices: what the main screen's tests start from.
class MainScreenSession : public testing::Test, public MainFormSession {
  protected:
    MainScreenSession() {
        settings.show_offline = true;
        settings.showGroups = false;
        settings.showIMGroups = false;
        settings.showTabs = true;
        settings.showMessageTime = false;
        settings.historyEnable = false;
        settings.hideEditBox = false;
        settings.sendTypingNotifications = false;
    }
    ~MainScreenSession() override {
        StopSound();
        // The one wait popup outlives the form manager of a test: it goes
        // with it, after the form it was shown over.
        form.reset();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        DeleteWaitPopup();
    }

    // Selects a contact's row in the all-contacts view.
    void selectRow(RosterItemInfo* contact) {
        RosterListPanel* view = all();
        const int row = view->indexOf(contact);
        ASSERT_GE(row, 0);
        view->select(row, false);
    }
};
