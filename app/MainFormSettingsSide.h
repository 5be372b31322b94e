#pragma once

#include "app/MainForm.h"
#include "settings_ui/SettingsOwner.h"

// What the settings pages call, passed on to the form that owns it. The
// form outlives it: the menu and its pages go in the form's teardown.
class MainForm::SettingsSide : public SettingsOwner {
  public:
    explicit SettingsSide(MainForm& form) : form_(form) {}

    bool hasMainForm() override { return true; }
    void reload() override { form_.reload(); }
    void setHeaderVisible(bool visible) override { form_.setHeaderVisible(visible); }
    void setMainSoftkeys() override { form_.setMainSoftkeys(); }
    void layOutToScreen() override { form_.layOutToScreen(); }
    void applyFonts() override { form_.applyFonts(); }
    void applyNotifyPosition() override { form_.applyNotifyPosition(); }
    void addTrafficCounters() override { form_.connector().addTrafficCounters(); }
    // The account page opened from the menu stores through the start-up's
    // host, so a changed account makes a new main form as at start.
    AccountPageHost* accountPageHost() override;
    RelayProbe relayProbe() override;

  private:
    MainForm& form_;
};
