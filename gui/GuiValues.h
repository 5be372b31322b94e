#pragma once

#include "foundation/String.h"
#include "foundation/ThreadIdentity.h"

class FormManager;
class MainWindow;
class SoftKeys;

// The values the whole toolkit shares, one each per process. The start-up code
// sets them on the UI thread before the message loop runs and before any
// other thread exists; afterwards any thread may read them.

// The one top-level window; null before it is made.
extern MainWindow* TheMainWindow;
// The labels of the soft-key bar under the client area; null when the window
// has no bar (its labels are then not shown).
extern SoftKeys* MenuBar;
// The folder of the executable, with its trailing '/'.
extern String AppFolder;
// Lower-case hexadecimal id of this machine for this program; empty when unknown.
extern String AppDeviceId;
// The form switcher.
extern FormManager* TheFormManager;
// The UI thread.
extern ThreadId UiThreadId;

// What kind of handheld the program behaves as.
constexpr int PlatformPocketPC = 1;    // touch screen; typed characters reach the forms
constexpr int PlatformSmartPhone = 2;  // keys only; the keypad's digits reach the forms
// 1, 2, or 0 for anything else (treated as a touch device).
extern int PlatformType;

// "PocketPC" gives 1, "SmartPhone" 2, any other text 0.
int PlatformTypeOf(const String& name);
// The name of the platform type in force: "SmartPhone", else "PocketPC".
String PlatformTypeText();
