#include "platform/gui/WindowBackend.h"

#include "platform/gui/HeadlessWindow.h"
#include "platform/gui/SdlWindow.h"

std::unique_ptr<WindowBackend> WindowBackend::create(const WindowOptions& options,
                                                     std::string* error) {
    if (options.kind == WindowOptions::Kind::Headless) {
        return std::make_unique<HeadlessWindow>(options);
    }
    return SdlWindow::create(options, error);
}
