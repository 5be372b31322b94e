#include "GuiTest_support.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/gui/PaintBuffer.h"

PixelBox drawnBox(const PaintBuffer& buffer, uint32_t background) {
    PixelBox box;
    box.left = buffer.width();
    box.top = buffer.height();
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            if (buffer.pixel(x, y) == background) {
                continue;
            }
            ++box.count;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

TempFolder::TempFolder() {
    std::string pattern = testing::TempDir() + "zelgui-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = name.data();
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
