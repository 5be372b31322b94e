// support: screens/ScreenFixture
#include "tests/settings_ui/SettingsFixture_support.h"

#include "data/SettingsFile.h"

// Fills a fresh local object, so a test can compare file and global settings.
Settings SavedSettings() {
    Settings saved;
    LoadSettingsFrom(String::fromUtf8Bytes(SharedUserFolder()), saved, String("now"));
    return saved;
}
