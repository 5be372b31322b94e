#include "platform/gui/HeadlessWindow.h"

#include <algorithm>
#include <cstring>

HeadlessWindow::HeadlessWindow(const WindowOptions& options)
    : buffer_(options.width, options.height - (options.softKeyBar ? SoftKeyBar::Height : 0)),
      title_(options.title) {
    if (options.softKeyBar) {
        bar_ = std::make_unique<SoftKeyBar>(buffer_.width());
    }
}

void HeadlessWindow::setSoftKeyLabel(int key, const std::u16string& label) {
    if (bar_ != nullptr) {
        bar_->setLabel(key, label);
    }
}

std::u16string HeadlessWindow::softKeyLabel(int key) const {
    return bar_ != nullptr ? bar_->label(key) : std::u16string();
}

const PaintBuffer* HeadlessWindow::softKeyBar() const {
    return bar_ != nullptr ? &bar_->buffer() : nullptr;
}

bool HeadlessWindow::screenshot(const std::string& path) const {
    if (bar_ == nullptr) {
        return buffer_.savePng(path);
    }
    const PaintBuffer& bar = *softKeyBar();
    PaintBuffer whole(buffer_.width(), buffer_.height() + bar.height());
    std::memcpy(whole.data(), buffer_.data(), size_t(buffer_.stride()) * buffer_.height());
    int barWidth = std::min(bar.width(), whole.width());
    for (int y = 0; y < bar.height(); ++y) {
        std::memcpy(whole.data() + size_t(buffer_.height() + y) * whole.width(),
                    bar.data() + size_t(y) * bar.width(), size_t(barWidth) * 4);
    }
    return whole.savePng(path);
}

void HeadlessWindow::injectKey(int key, bool repeat) {
    queue_.push(GuiEvent::keyDown(key, repeat));
    queue_.push(GuiEvent::keyUp(key));
}

void HeadlessWindow::injectTap(int x, int y) {
    queue_.push(GuiEvent::pen(GuiEvent::Type::PenDown, x, y));
    queue_.push(GuiEvent::pen(GuiEvent::Type::PenUp, x, y));
}

void HeadlessWindow::injectResize(int width, int height) {
    buffer_.resize(width, height);
    if (bar_ != nullptr) {
        bar_->resize(buffer_.width());
    }
    queue_.push(GuiEvent::resize(buffer_.width(), buffer_.height()));
}
