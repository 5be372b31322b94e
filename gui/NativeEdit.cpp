#include "gui/NativeEdit.h"

namespace {

NativeEdit* activeEdit = nullptr;  // UI thread

}  // namespace

NativeEdit::~NativeEdit() {
    if (activeEdit == this) {
        activeEdit = nullptr;
    }
}

void NativeEdit::activate(bool show) {
    if (show) {
        if (activeEdit == this) {
            return;
        }
        NativeEdit* previous = activeEdit;
        activeEdit = this;
        if (previous != nullptr) {
            previous->shown(false);
        }
        shown(true);
    } else if (activeEdit == this) {
        activeEdit = nullptr;
        shown(false);
    }
}

bool NativeEdit::isActive() const {
    return activeEdit == this;
}

NativeEdit* ActiveNativeEdit() {
    return activeEdit;
}
