#include "data/Settings.h"

#include "data/SettingsKeys.h"

Settings settings;

Settings::Settings() {
    for (const SettingKey& key : SettingKeys) {
        AssignSetting(*this, key, DefaultText(key));
    }
}

void Settings::applyScreenDefaults(int width, int height, bool touchScreen) {
    if (width < 600 && height < 600) {
        return;
    }
    defaultFont = 0;
    menuFont = 0;
    if (touchScreen) {
        wideScroller = true;
    }
}
