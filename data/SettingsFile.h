#pragma once

#include "data/Settings.h"
#include "foundation/String.h"

// settings.txt in the user folder: the one copy of the settings values and
// their collections that outlives the process. The file is private to the
// user (mode 0600), and the key that protects its secrets lies beside it in
// settings.key.

// What a load found damaged, for the user to be told once. Nothing of it is
// lost: a file that did not read cleanly to its end (cut short, not UTF-8, a
// NUL, an attribute named twice) is first copied beside it, and secrets that
// could not be opened are written back sealed as they were
// (Settings::unopenedSecrets). The copies never replace one another: the
// first is settings.txt.damaged, later ones settings.txt.damaged.2 and on,
// up to kDamagedCopies; a damage that is already kept makes no new copy,
// and once every name is taken the last one holds the latest damage.
struct SettingsDamage {
    static constexpr int kDamagedCopies = 10;

    bool file = false;
    bool secrets = false;
    String copy;  // the name of the copy in the folder; empty when none was made
    bool any() const { return file || secrets; }
};

// Reads settings.txt into the process-wide settings once at start-up; with
// no file, an empty or an unreadable one every value keeps its default.
SettingsDamage LoadSettings();

// Writes every value and collection of the process-wide settings. The text
// goes to settings.tmp, which then replaces settings.txt in one step, so a
// crash at any moment leaves either the old file or the new one whole. A
// failed save leaves the old file, is told on the diagnostic output and is
// tried again by the next save; false then (callers may ignore it: the
// values stay in memory). A secret that cannot be sealed fails the save
// rather than being written empty. When settings.key is there but holds no
// key, it is moved to settings.key.damaged and a new key seals the secrets
// typed since; the sealed texts that could not be opened stay as they were.
bool SaveSettings();

// The same for a given folder (ending in '/') and settings object. now is the
// text a missing dateCounter gets. SaveSettingsTo tells whether the new file
// is in place.
SettingsDamage LoadSettingsFrom(const String& folder, Settings& settings, const String& now);
bool SaveSettingsTo(const String& folder, const Settings& settings);
