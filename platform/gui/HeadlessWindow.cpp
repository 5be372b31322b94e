#include "platform/gui/HeadlessWindow.h"

HeadlessWindow::HeadlessWindow(const WindowOptions& options)
    : buffer_(options.width, options.height), title_(options.title) {}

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
    queue_.push(GuiEvent::resize(buffer_.width(), buffer_.height()));
}
