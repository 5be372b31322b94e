/*
 * Passes a changed soft-key label on to the window, then runs the change callback; an equal label
 * stops early, so forms may set theirs again at no cost.
 */
#include "gui/SoftKeys.h"

#include "foundation/GuiThread.h"
#include "gui/KeyCode.h"
#include "platform/gui/WindowBackend.h"

void SoftKeys::setLabel(int key, const String& label) {
    AssertGuiThread();
    if (key != KeyCode::SoftLeft && key != KeyCode::SoftRight) {
        return;
    }
    String& slot = labels_[key == KeyCode::SoftLeft ? 0 : 1];
    if (slot == label) {
        return;
    }
    slot = label;
    window_.setSoftKeyLabel(key, label.units());
    if (changed_) {
        changed_();
    }
}

const String& SoftKeys::label(int key) const {
    return labels_[key == KeyCode::SoftRight ? 1 : 0];
}
