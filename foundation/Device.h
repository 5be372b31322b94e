#pragma once

#include "foundation/String.h"
#include "foundation/ThreadIdentity.h"

#include <cstdint>
#include <functional>

// What the program needs of the machine and its desktop: thread identity, the
// millisecond clock, the main window's placement and the clipboard, the
// browser, memory figures, capability answers and the program's and device's
// identity.

// The calling thread's number; on a WorkerThread's thread it equals
// WorkerThread::threadId(). Any thread.
ThreadId CurrentThreadId();
// True on the thread of the current event loop (the GUI thread). Any thread.
bool IsUiThread();
// Monotonic milliseconds since an arbitrary start; never wraps. Any thread.
std::int64_t TickCount();

// What the window backend does for the shell services below; an operation
// left empty does nothing. Filled once at start-up on the GUI thread.
struct WindowShellHooks {
    std::function<void()> closeMainWindow;
    std::function<void(bool)> setTopMost;
    std::function<void()> sendToBackground;
    std::function<void(const String&)> copyToClipboard;
};
void SetWindowShellHooks(WindowShellHooks hooks);

// GUI thread only. Closes the main window and, with it, the program.
void CloseMainWindow();
// Puts the main window above all others (true) or back among them (false).
void SetTopMost(bool flag);
// Hides the main window behind the desktop while the program keeps running.
void SendToBackground();
void CopyToClipboard(const String& text);

// The link OpenUrl would open: a text without a scheme gets "http://" in
// front; an http or https link stays as it is; the empty text and any other
// scheme give the empty text (refused).
String OpenableUrl(const String& url);
// Opens a web link in the desktop's browser. Returns 0 when the opener
// started, -1 when the link was refused or the opener could not start.
int OpenUrl(const String& url);

// Installed and available physical memory in bytes.
std::int64_t TotalMemory();
std::int64_t FreeMemory();

bool IsLoudspeakerSupported();
bool IsVideoSupported();

// The program version sent in version replies, the settings file and requests.
String AppVersion();
// 40 lower-case hexadecimal digits that name this machine for this program
// only; the empty text when the machine has no id.
String DeviceId();
// The platform type text ("PocketPC" or "SmartPhone"), a blank and the
// machine's product name; the platform type alone when the machine gives no
// name.
String DeviceDescription(const String& platformType);
