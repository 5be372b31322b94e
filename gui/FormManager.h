#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/Timer.h"

class Screen;

// Holds the Screen shown in the main window and switches to the next one. It
// owns no Screen. Any thread may hand over the next Screen with setNext; the
// switch itself (hiding and showing native edits, soft keys, repaint) runs on
// the UI thread, at once when setNext is called there, else at the next tick
// of its own 250 ms timer.
// Back leaves every Screen but the home one (the main screen, where Back
// sends the window away): a Screen shown with no way back gets one as it
// comes on the window, the Screen it was shown over (or home, when that one
// leads back to it), and a way back whose Screen is deleted leads home.
class FormManager final : public TimerTarget {
  public:
    static constexpr int TimerBaseId = 900125;
    static constexpr int TickMs = 250;

    // Starts the timer (on the current event loop, if any).
    FormManager();
    ~FormManager();
    FormManager(const FormManager&) = delete;
    FormManager& operator=(const FormManager&) = delete;

    // The Screen that paints and takes input: the pending one when a switch is
    // waiting, else the current one; null before the first switch. Any thread.
    Screen* current() const;
    // Any thread. A second call before the switch replaces the first Screen.
    void setNext(Screen* screen);
    // Completes a waiting switch; UI thread.
    void switchNow();
    void onTimer(int baseId, std::int64_t instance) override;
    // Drops screen, which is being deleted, from current and pending, and
    // as a way back; UI thread.
    void forget(Screen* screen);
    // The main screen; null (none yet, or gone) leaves every Screen's way
    // back as it is given. UI thread.
    void setHome(Screen* home) { home_ = home; }
    Screen* home() const { return home_; }
    // Counts the showings of Screens: it changes whenever another Screen
    // becomes current, and when the current one starts anew (newShowing: a
    // wait popup that shows a second wait). What belongs to one showing of
    // a Screen (AwaitedAnswer) ends with it. UI thread.
    std::uint64_t showing() const { return showing_; }
    void newShowing() { ++showing_; }

  private:
    // Where Back is to lead from next, shown over shown; null to leave it.
    Screen* wayBackFor(Screen* next, Screen* shown) const;

    std::atomic<Screen*> current_{nullptr};  // written on the UI thread only
    std::atomic<Screen*> pending_{nullptr};  // any thread
    Timer timer_;                            // UI thread
    Screen* home_ = nullptr;                 // UI thread
    std::uint64_t showing_ = 0;              // UI thread
};

// Asks for a repaint of the main window when screen is the current one.
void RepaintIfCurrent(const Screen* screen);
// The size of the area screens paint: the window's client area above the
// soft-key bar, read anew on every call; 0 without a main window.
int ScreenWidth();
int ScreenHeight();
// Set while a form's pop-up menu is open; no native edit is shown then.
void setMenuModal(bool modal);
bool MenuModal();
