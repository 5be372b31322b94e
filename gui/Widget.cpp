/*
 * Turns pen and key input into widget events, looks up the command set for each event and passes
 * it to the host. Command 0 means none, so an event without a command, or a widget without a host,
 * does nothing. penDown records a press that penUp needs for a click.
 */
#include "gui/Widget.h"

#include "gui/EventScope.h"
#include "gui/KeyCode.h"
#include "gui/WidgetHost.h"

// As a destroying delete this gets the object before its destructor has run; destruction and
// release are left to disposeOf.
void Widget::operator delete(Widget* widget, std::destroying_delete_t) {
    EventScope::disposeOf(widget);
}

void Widget::attach(WidgetHost* host) {
    host_ = host;
    clearPress();
    // Written directly, whereas setHost goes through setSize and so runs a subclass's layout.
    width_ = host->availableWidth();
    height_ = host->availableHeight();
}

// before is the height ahead of the change; from 20 to 35 the host is told 15.
void Widget::contentChanged(int before) {
    if (host_ == nullptr) {
        return;
    }
    int after = getHeight();
    if (after != before) {
        host_->onChildResized(this, after - before);
    }
    host_->invalidate();
}

void Widget::setHost(WidgetHost* host) {
    host_ = host;
    setSize(host->availableWidth(), host->availableHeight());
}

void Widget::setCommand(int event, int command) {
    if (event != 0) {
        commands_[event] = command;
    }
}

int Widget::getCommand(int event) const {
    auto found = commands_.find(event);
    return found == commands_.end() ? 0 : found->second;
}

int Widget::fireEvent(int event) {
    int command = getCommand(event);
    if (command == 0 || host_ == nullptr) {
        return 0;
    }
    return host_->onCommand(command);
}

bool Widget::inside(int x, int y) {
    return x >= 0 && x < width_ && y >= 0 && y < getHeight();
}

void Widget::penDown(int x, int y) {
    if (inside(x, y)) {
        pressX_ = x;
        pressY_ = y;
        fireEvent(WidgetEvent::PenDown);
    } else {
        clearPress();
    }
}

void Widget::penMove(int x, int y) {
    if (inside(x, y)) {
        fireEvent(WidgetEvent::PenMove);
    }
}

void Widget::penUp(int x, int y) {
    if (inside(x, y)) {
        fireEvent(WidgetEvent::PenUp);
        // A click needs both ends inside; leaving and coming back in between doesn't matter, as
        // penMove keeps the press.
        if (pressed()) {
            fireEvent(WidgetEvent::Click);
        }
    }
    clearPress();
}

void Widget::keyPressed(int key) {
    switch (key) {
        case KeyCode::Fire:
            fireEvent(WidgetEvent::Fire);
            break;
        case KeyCode::AltSelect:
            fireEvent(WidgetEvent::AltSelect);
            break;
        case KeyCode::SoftRight:
            fireEvent(WidgetEvent::SoftRight);
            break;
        case KeyCode::SoftLeft:
            fireEvent(WidgetEvent::SoftLeft);
            break;
        default:
            break;
    }
}

void Widget::pen(int type, int x, int y) {
    if (type == WidgetEvent::PenDown) {
        penDown(x, y);
    } else if (type == WidgetEvent::PenMove) {
        penMove(x, y);
    } else {
        // Any type other than down or move counts as a release.
        penUp(x, y);
    }
}
