#pragma once

#include <new>

#include "foundation/GuiThread.h"
#include "foundation/String.h"

class Canvas;
class NativeEdit;

// Anything that can fill the main window: it is painted, takes keys and pen
// events, and may own the one visible native edit. The main window hands
// every paint and input to the current Screen (FormManager::current).
// Key codes are those of KeyCode; positions are client pixels. A Screen that
// is deleted is forgotten by the form manager at once, so it never stays
// current or pending. UI thread only.
class Screen {
  public:
    Screen() { AssertGuiThread(); }
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    // Whoever deletes a Screen during an event (a form closed by its own
    // soft key, menu item or timer) has it destroyed when the event ends
    // (EventScope), so the code the event still runs finds it whole.
    static void operator delete(Screen* screen, std::destroying_delete_t);

    virtual void paint(Canvas& canvas) {}
    virtual void keyPressed(int keyCode) {}
    virtual void keyRepeated(int keyCode) {}
    // The edit that should have the focus while this Screen is shown; null for none.
    virtual NativeEdit* focusedEdit() { return nullptr; }
    // When this Screen is current: shows its focused edit, or hides the
    // active one when it has none or a menu is open.
    virtual void syncFocus();
    virtual void penDown(int x, int y) {}
    virtual void penUp(int x, int y) {}
    virtual void penMove(int x, int y) {}
    // Puts this Screen's soft-key labels on the soft-key bar.
    virtual void refreshSoftKeys() {}
    // The device's Back key, outside an edit: closes what is open over the
    // Screen or leaves it; false when there is nothing to close or leave
    // (the window then goes to the background).
    virtual bool backPressed() { return false; }
    // Where Back leaves this Screen for; null for nowhere.
    virtual Screen* wayBack() const { return nullptr; }
    // Gives a Screen that leads nowhere a way back (the form manager does,
    // as it shows one); a Screen that has one keeps it.
    virtual void takeWayBack(Screen* screen) {}
    // A Screen that only stands in front of another while work runs (the
    // wait popup): what is shown over it goes back past it, to its way back.
    virtual bool standsIn() const { return false; }
    // True unless the program runs as a keys-only SmartPhone.
    virtual bool isNotSmartphone();
    // The text of the Screen's title bar, which the desktop window's title
    // follows; empty for none.
    virtual String caption() const { return String(); }
    // Another Screen took this one's place in the window.
    virtual void hidden() {}
    // The Screen that shows when this one is asked for: itself, or, when it
    // has nothing left to show (a wait that was left), the one under it.
    virtual Screen* shownInstead() { return this; }
};
