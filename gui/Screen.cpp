#include "gui/Screen.h"

#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/NativeEdit.h"

Screen::~Screen() {
    if (TheFormManager != nullptr) {
        TheFormManager->forget(this);
    }
}

void Screen::syncFocus() {
    if (TheFormManager == nullptr || TheFormManager->current() != this) {
        return;
    }
    NativeEdit* edit = focusedEdit();
    if (edit == nullptr || MenuModal()) {
        if (NativeEdit* active = ActiveNativeEdit()) {
            active->activate(false);
        }
        return;
    }
    edit->activate(true);
}

bool Screen::isNotSmartphone() {
    return PlatformType != PlatformSmartPhone;
}
