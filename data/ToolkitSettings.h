#pragma once

struct Settings;

// Hands the toolkit the settings it reads (form, menu and chat fonts, the
// chat view's choices, wide scroll bars, special effects) and the smiley
// set. The settings table is the one source of these values: the toolkit
// never reads the settings store, so the application calls this at start and
// after the user changes them. GUI thread only.
void ApplyToolkitSettings(const Settings& from);
