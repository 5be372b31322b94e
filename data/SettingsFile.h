#pragma once

#include "data/Settings.h"
#include "foundation/String.h"

// settings.txt in the user folder: the one copy of the settings values and
// their collections that outlives the process. The file is private to the
// user (mode 0600), and the key that protects its secrets lies beside it in
// settings.key.

// Reads settings.txt into the process-wide settings once at start-up; with
// no file, an empty or an unreadable one every value keeps its default.
void LoadSettings();

// Writes every value and collection of the process-wide settings. The text
// goes to settings.tmp, which then replaces settings.txt in one step, so a
// crash at any moment leaves either the old file or the new one whole. A
// failed save leaves the old file, is told on the diagnostic output and is
// tried again by the next save; false then (callers may ignore it: the
// values stay in memory).
bool SaveSettings();

// The same for a given folder (ending in '/') and settings object. now is the
// text a missing dateCounter gets. SaveSettingsTo tells whether the new file
// is in place.
void LoadSettingsFrom(const String& folder, Settings& settings, const String& now);
bool SaveSettingsTo(const String& folder, const Settings& settings);
