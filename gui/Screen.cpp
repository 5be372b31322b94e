#include "gui/Screen.h"

#include "gui/EventScope.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/NativeEdit.h"

Screen::~Screen() {
    if (TheFormManager != nullptr) {
        TheFormManager->forget(this);
    }
}

void Screen::operator delete(Screen* screen, std::destroying_delete_t) {
    // Off the window at once, as a destroyed Screen is: a form shown later
    // in the same event must not take it as the current one, or as the way
    // back, once it is gone.
    if (TheFormManager != nullptr) {
        TheFormManager->forget(screen);
    }
    EventScope::disposeOf(screen);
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
