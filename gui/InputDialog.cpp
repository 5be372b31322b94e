#include "gui/InputDialog.h"

#include "gui/ToolkitShared.h"

#include "gui/FormManager.h"

namespace {}  // namespace

InputDialog::InputDialog(FormManager* formManager, CommandListener* listener, const String& title,
                         const String& initialText, int inputMode)
    : Form(formManager) {
    setCommandListener(listener);
    setTitle(title, nullptr);
    // Whatever the caller puts on the left key, the right one leaves.
    setSoftKeyText(ToolkitCommand::GoBack, toolkit::CancelText, SoftKeyKind::Back);
    field_.init(this, String(), initialText, inputMode, 2);
    addContent(&field_);
    field_.setLines(field_.linesFitting());
    onSizeChanged(ScreenWidth(), ScreenHeight());
    // The edit shows a moment after the dialog is current, not at once.
    keepSelectionOnShow();
    timer_.start(this, TimerBaseId, FocusDelayMs, 0);
}

InputDialog::~InputDialog() {
    timer_.stop();
    // The field is a member: take it out of the content before the panel goes.
    clearContent();
}

void InputDialog::setPrompt(const String& prompt, const String& hint, bool oneLine) {
    field_.setCaption(prompt);
    field_.setNote(hint);
    oneLine_ = oneLine;
    onSizeChanged(ScreenWidth(), ScreenHeight());
}

void InputDialog::refuse(const String& why) {
    refuseField(field_, why);
    onSizeChanged(ScreenWidth(), ScreenHeight());
    RepaintIfCurrent(this);
}

void InputDialog::onSizeChanged(int width, int height) {
    field_.setLines(oneLine_ ? 1 : field_.linesFitting());
    Form::onSizeChanged(width, height);
}

void InputDialog::onTimer(int baseId, std::int64_t instance) {
    if (baseId != TimerBaseId) {
        return;
    }
    selectContent(0);
    RepaintIfCurrent(this);
}
