#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/EventLoop.h"
#include "foundation/Folders.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/LangTable.h"
#include "gui/MainWindow.h"
#include "platform/gui/HeadlessWindow.h"

// The toolkit on a 240x320 headless window with the delivered files and the
// English texts, writing into a fresh folder of its own under the system's
// temporary folder; the folder goes with it. Screen benchmarks build on it.
struct HeadlessToolkit {
    explicit HeadlessToolkit(const std::string& name)
        : folder(std::filesystem::temp_directory_path() / name) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "user" / "image_cache");
        SetAssetsFolder(ZEL_SOURCE_DIR "/assets/");
        SetUserFolder(String::fromUtf8Bytes((folder / "user").string() + "/"));
        WindowOptions options;
        options.kind = WindowOptions::Kind::Headless;
        options.width = 240;
        options.height = 320;
        window = std::make_unique<MainWindow>(std::make_unique<HeadlessWindow>(options), loop);
        forms = std::make_unique<FormManager>();
        TheFormManager = forms.get();
        PlatformType = 1;
        LoadLanguage("en");
    }
    ~HeadlessToolkit() {
        TheFormManager = nullptr;
        forms.reset();
        window.reset();
        std::filesystem::remove_all(folder);
    }
    HeadlessToolkit(const HeadlessToolkit&) = delete;
    HeadlessToolkit& operator=(const HeadlessToolkit&) = delete;

    std::filesystem::path folder;  // the user folder is its "user" folder
    EventLoop loop;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<FormManager> forms;
};
