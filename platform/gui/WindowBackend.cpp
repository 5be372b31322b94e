/*
 * Chooses the window implementation for the requested kind and works out how far a window can be
 * magnified on a given screen.
 */
#include "platform/gui/WindowBackend.h"

#include "platform/gui/HeadlessWindow.h"
#include "platform/gui/SdlWindow.h"

std::unique_ptr<WindowBackend> WindowBackend::create(const WindowOptions& options,
                                                     std::string* error, std::string* notice) {
    if (options.kind == WindowOptions::Kind::Headless) {
        return std::make_unique<HeadlessWindow>(options);
    }
    return SdlWindow::create(options, error, notice);
}

int FittingScale(int width, int height, int scale, int screenWidth, int screenHeight) {
    for (int fitting = scale; fitting >= 1; --fitting) {
        // A 240 x 320 window asked for at scale 3 needs 720 x 960, too tall for 1366 x 768, so 2
        // is returned.
        if (static_cast<long>(width) * fitting <= screenWidth &&
            static_cast<long>(height) * fitting <= screenHeight) {
            return fitting;
        }
    }
    return 0;
}
