#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "gui/Form.h"
#include "gui/FormManager.h"
#include "tests/screens/FormXml_support.h"
#include "tests/screens/ScreenFixture_support.h"

// A test of one form at a time, shown over the fixture's recording screen;
// the screen comes back before the form goes.
class OpenForm : public testing::Test {
  protected:
    explicit OpenForm(WindowSize size = WindowSize()) : screens(size) {}
    ~OpenForm() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    // Made from the form manager and args, shown; the form shown before is
    // deleted.
    template <typename T, typename... Args>
    T* open(Args&&... args) {
        return ShowOver(
            screens, form,
            std::make_unique<T>(screens.ui.gui.forms.get(), std::forward<Args>(args)...));
    }
    Screen* current() { return screens.ui.gui.forms->current(); }

    ScreenFixture screens;
    std::unique_ptr<Form> form;
};
