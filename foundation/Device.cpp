#include "foundation/Device.h"

#include "foundation/EventLoop.h"
#include "foundation/GuiThread.h"
#include "platform/DeviceInfo.h"
#include "platform/Spawn.h"

#include <time.h>

namespace {

WindowShellHooks shellHooks;  // GUI thread only

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// True when the text starts with "scheme:" where the colon is not the start of
// a port number (so "localhost:8080" has no scheme).
bool hasScheme(const String& text) {
    if (text.isEmpty() || !isAsciiLetter(text.charAt(0))) {
        return false;
    }
    for (int i = 1; i < text.length(); ++i) {
        char16_t c = text.charAt(i);
        if (c == u':') {
            return !isAsciiDigit(text.charAt(i + 1));
        }
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.') {
            return false;
        }
    }
    return false;
}

}  // namespace

ThreadId CurrentThreadId() {
    return ThreadIdentity::current();
}

bool IsUiThread() {
    EventLoop* loop = EventLoop::current();
    return loop != nullptr && loop->isLoopThread();
}

std::int64_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SetWindowShellHooks(WindowShellHooks hooks) {
    AssertGuiThread();
    shellHooks = std::move(hooks);
}

void CloseMainWindow() {
    AssertGuiThread();
    if (shellHooks.closeMainWindow) {
        shellHooks.closeMainWindow();
    }
}

void SetTopMost(bool flag) {
    if (shellHooks.setTopMost) {
        shellHooks.setTopMost(flag);
    }
}

void SendToBackground() {
    if (shellHooks.sendToBackground) {
        shellHooks.sendToBackground();
    }
}

void CopyToClipboard(const String& text) {
    if (shellHooks.copyToClipboard) {
        shellHooks.copyToClipboard(text);
    }
}

String OpenableUrl(const String& url) {
    String lower = url.toLowerCase();
    if (lower.startsWith("http://") || lower.startsWith("https://")) {
        return url;
    }
    if (url.isEmpty() || hasScheme(url)) {
        return String();
    }
    return String("http://") + url;
}

int OpenUrl(const String& url) {
    String link = OpenableUrl(url);
    if (link.isEmpty()) {
        return -1;
    }
    return SpawnDetached({"xdg-open", link.toUtf8Bytes()});
}

std::int64_t TotalMemory() {
    return static_cast<std::int64_t>(ReadMemoryFigures().total);
}

std::int64_t FreeMemory() {
    return static_cast<std::int64_t>(ReadMemoryFigures().free);
}

bool IsLoudspeakerSupported() {
    return true;
}

bool IsVideoSupported() {
    return false;
}

String AppVersion() {
    return String("5.66.38");
}

String DeviceId() {
    static const String id(AppSpecificMachineId(ReadMachineId(), "zelvorant").c_str());
    return id;
}

String DeviceDescription(const String& platformType) {
    const std::string product = MachineProductName();
    return product.empty() ? platformType : platformType + " " + String::fromUtf8Bytes(product);
}
