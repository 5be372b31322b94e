/*
 * Turns presses of the two soft keys into form events and keeps their labels on the window's bar.
 * setSoftKey always stores the key but touches the bar only while its form is current, so a form
 * can be set up before it is shown; refresh then sends the stored keys through setSoftKey again.
 */
#include "gui/FormSoftKeys.h"

#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/KeyCode.h"
#include "gui/SoftKeys.h"
#include "gui/WidgetHost.h"

void FormSoftKeys::keyPressed(int key) {
    if (key == KeyCode::SoftLeft) {
        fireEvent(Left);
    } else if (key == KeyCode::SoftRight) {
        fireEvent(Right);
    }
}

SoftKey FormSoftKeys::getSoftKey(int which) const {
    if (which == Left) {
        return left_;
    }
    if (which == Right) {
        return right_;
    }
    return SoftKey();
}

void FormSoftKeys::setSoftKey(int which, int command, const SoftKey& key) {
    if (which == Left) {
        setCommand(Left, command);
        left_ = key;
    } else if (which == Right) {
        setCommand(Right, command);
        right_ = key;
    } else {
        return;
    }
    if (host_ == nullptr || TheFormManager == nullptr || MenuBar == nullptr ||
        host_->getScreen() == nullptr || host_->getScreen() != TheFormManager->current()) {
        return;
    }
    MenuBar->setLabel(which == Left ? KeyCode::SoftLeft : KeyCode::SoftRight,
                      key.text.isEmpty() ? String(" ") : key.text);
}

void FormSoftKeys::refresh() {
    // getSoftKey returns a copy, so setSoftKey does not assign the stored key from a reference to
    // itself.
    setSoftKey(Left, getCommand(Left), getSoftKey(Left));
    setSoftKey(Right, getCommand(Right), getSoftKey(Right));
}
