#include "GuiFixture_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/Folders.h"
#include "gui/Canvas.h"
#include "gui/GuiValues.h"

void PrintTo(const WindowSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zel-gui-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made != nullptr ? std::string(made) + "/" : std::string();
}

ScratchFolder::~ScratchFolder() {
    if (!path_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
}

HomeAt::HomeAt(const std::string& home) {
    const char* now = std::getenv("HOME");
    had_ = now != nullptr;
    previous_ = had_ ? now : "";
    ::setenv("HOME", home.c_str(), 1);
}

HomeAt::~HomeAt() {
    had_ ? ::setenv("HOME", previous_.c_str(), 1) : ::unsetenv("HOME");
}

String SourceAssets() {
    return String(ZEL_SOURCE_DIR "/assets/");
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void RecordingScreen::paint(Canvas& canvas) {
    ++paints;
    calls.push_back("paint");
}

namespace {

std::unique_ptr<HeadlessWindow> headlessWindow(WindowSize size) {
    WindowOptions options;
    options.kind = WindowOptions::Kind::Headless;
    options.width = size.width;
    options.height = size.height;
    return std::make_unique<HeadlessWindow>(options);
}

}  // namespace

GuiFixture::GuiFixture(WindowSize size, int platformType) : loop(clock) {
    startHeadless(platformType, headlessWindow(size));
}

GuiFixture::GuiFixture(int platformType, std::unique_ptr<WindowBackend> backend)
    : loop(backend ? Clock::monotonic() : clock) {
    if (backend) {
        start(platformType, std::move(backend));
    } else {
        startHeadless(platformType, headlessWindow(WindowSize()));
    }
}

void GuiFixture::startHeadless(int platformType, std::unique_ptr<HeadlessWindow> memory) {
    headless = memory.get();
    start(platformType, std::unique_ptr<WindowBackend>(std::move(memory)));
}

void GuiFixture::start(int platformType, std::unique_ptr<WindowBackend> backend) {
    SetAssetsFolder(SourceAssets());
    SetUserFolder(scratch.folder());
    window = std::make_unique<MainWindow>(std::move(backend), loop);
    forms = std::make_unique<FormManager>();
    TheFormManager = forms.get();
    PlatformType = platformType;
}

GuiFixture::~GuiFixture() {
    TheFormManager = nullptr;
    PlatformType = 0;
    forms.reset();
    window.reset();
    SetAssetsFolder(String());
    SetUserFolder(String());
}

void GuiFixture::advance(int ms) {
    clock.advance(ms);
    window->pump(0);
}

bool GuiFixture::pumpUntil(const std::function<bool()>& done, int waitMs) {
    for (int waited = 0; !done() && waited < waitMs; waited += 50) {
        loop.waitForPosted(50);
        pump();
    }
    return done();
}
