/*
 * Keeps two atomic slots, one for the waiting Screen and one for the shown Screen, and moves the
 * first into the second on the UI thread. setNext fills the waiting slot; switchNow, reached from
 * setNext or from the timer tick, empties it, puts the old Screen away, settles the way back, and
 * then shows the new one. forget takes a dying Screen out of both slots, so neither is left
 * pointing at it.
 */
#include "gui/FormManager.h"

#include "foundation/Device.h"
#include "foundation/GuiThread.h"
#include "gui/ChoiceList.h"
#include "gui/Form.h"
#include "gui/GuiValues.h"
#include "gui/MainWindow.h"
#include "gui/NativeEdit.h"
#include "gui/Screen.h"
#include "gui/WaitPopup.h"

namespace {

bool menuModal = false;  // UI thread

}  // namespace

FormManager::FormManager() {
    AssertGuiThread();
    timer_.start(this, TimerBaseId, TickMs, TickMs);
}

FormManager::~FormManager() {
    // The popup shows itself through this manager: a later window would
    // otherwise get a popup bound to a manager that is gone.
    if (WaitPopup* popup = TheWaitPopup(); popup != nullptr && popup->getFormManager() == this) {
        DeleteWaitPopup();
    }
    DropChoicePopupsOf(this);
    timer_.stop();
}

Screen* FormManager::current() const {
    Screen* pending = pending_.load();
    return pending != nullptr ? pending : current_.load();
}

void FormManager::setNext(Screen* screen) {
    pending_.store(screen);
    if (IsUiThread()) {
        switchNow();
    }
}

void FormManager::switchNow() {
    AssertGuiThread();
    // The exchange takes the waiting Screen and empties the slot in one step, so a Screen handed
    // over by another thread after this stays for the next tick.
    Screen* next = pending_.exchange(nullptr);
    Screen* shown = current_.load();
    if (next != nullptr) {
        // The Screen may name another one to show in its place, so the comparison with shown has
        // to come after this.
        next = next->shownInstead();
    }
    if (next == nullptr || next == shown) {
        return;
    }
    if (shown != nullptr) {
        shown->hidden();
        NativeEdit* edit = shown->focusedEdit();
        if (edit != nullptr && edit->isActive()) {
            edit->activate(false);
        }
    }
    if (Screen* back = wayBackFor(next, shown)) {
        next->takeWayBack(back);
    }
    // Must come before the calls below: the soft-key labels and the repaint are dropped for a
    // Screen that current() does not return.
    current_.store(next);
    ++showing_;
    NativeEdit* edit = next->focusedEdit();
    if (edit != nullptr && !edit->isActive()) {
        edit->activate(true);
    }
    next->refreshSoftKeys();
    RepaintIfCurrent(next);
}

void FormManager::onTimer(int baseId, std::int64_t instance) {
    // The id arrives reduced modulo 10000: 900125 is compared as 125.
    if (baseId == TimerBaseId % 10000) {
        switchNow();
    }
}

Screen* FormManager::wayBackFor(Screen* next, Screen* shown) const {
    if (home_ == nullptr || next == home_ || next->wayBack() != nullptr) {
        return nullptr;
    }
    // A Screen that only stands in for another is skipped: Back goes to where that one would have
    // led.
    Screen* over = shown != nullptr && shown->standsIn() ? shown->wayBack() : shown;
    // Coming back from a Screen that leads here is no way back.
    if (over == nullptr || over == next || over->wayBack() == next) {
        return home_;
    }
    return over;
}

void FormManager::forget(Screen* screen) {
    if (screen == home_) {
        home_ = nullptr;
    }
    // home_ is cleared first, so a dying home Screen is not handed on here as the new way back.
    Form::WayBackGone(screen, home_);
    Screen* expected = screen;
    pending_.compare_exchange_strong(expected, nullptr);
    // A failed compare_exchange writes the slot's value into expected, so it is set again before
    // the second try.
    expected = screen;
    if (!current_.compare_exchange_strong(expected, nullptr)) {
        return;
    }
    ++showing_;
    if (TheMainWindow != nullptr) {
        // The window must not keep showing what the Screen drew last.
        TheMainWindow->invalidate();
    }
}

void RepaintIfCurrent(const Screen* screen) {
    if (screen != nullptr && TheFormManager != nullptr && TheFormManager->current() == screen &&
        TheMainWindow != nullptr) {
        TheMainWindow->invalidate();
    }
}

int ScreenWidth() {
    return TheMainWindow != nullptr ? TheMainWindow->clientWidth() : 0;
}

int ScreenHeight() {
    return TheMainWindow != nullptr ? TheMainWindow->clientHeight() : 0;
}

void setMenuModal(bool modal) {
    menuModal = modal;
}

bool MenuModal() {
    return menuModal;
}
