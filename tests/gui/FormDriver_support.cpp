#include "FormDriver_support.h"

#include <cstdlib>

#include "Reference_support.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/Widget.h"
#include "platform/gui/HeadlessWindow.h"

FormDriver::FormDriver(WindowSize size) : gui(size) {
    LoadLanguage("en");
    gui.forms->setNext(&previous);
    gui.pump();
}

FormDriver::~FormDriver() {
    UnloadLanguage();
}

void FormDriver::key(int code) {
    gui.headless->injectKey(code);
    gui.pump();
}

void FormDriver::type(const std::u16string& text) {
    gui.headless->injectText(text);
    gui.pump();
}

void FormDriver::tap(int x, int y) {
    gui.headless->injectTap(x, y);
    gui.pump();
}

std::u16string FormDriver::label(int softKey) const {
    return gui.headless->softKeyLabel(softKey);
}

uint32_t FormDriver::pixel(int x, int y) const {
    return gui.headless->buffer().pixel(x, y);
}

bool FormDriver::shoot(const std::string& name) {
    repaint();
    if (const char* keep = std::getenv("ZEL_SCREENSHOT_DIR")) {
        gui.headless->screenshot(std::string(keep) + "/" + name + ".png");
    }
    return gui.headless->screenshot(gui.scratch.file(name + ".png"));
}

testing::AssertionResult FormDriver::matchesReference(const std::string& name) {
    repaint();
    return MatchesReference(*gui.headless, name);
}

void FormDriver::repaint() {
    RepaintIfCurrent(gui.forms->current());
    gui.pump();
}

int FormDriver::rowMiddle(Form& form, int i) {
    ListPanel* panel = form.getContentPanel();
    int top = form.getNotice().isEmpty() ? form.getTitleBar().getHeight()
                                         : form.getNoticeBar().getHeight();
    return top + panel->topOf(i) - panel->getScrollOffset() + panel->get(i)->getHeight() / 2;
}
