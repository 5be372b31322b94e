/*
 * Stacks a picture over an entry line and sends the listener the given command when the user is
 * done.
 */
#include "screens/CaptchaForm.h"

#include "gui/Image.h"
#include "gui/LangTable.h"

namespace {

constexpr int TitleText = 62;
constexpr int HintText = 63;
constexpr int DoneText = 2;

}  // namespace

CaptchaForm::CaptchaForm(FormManager* formManager, const String& token,
                         std::unique_ptr<Image> picture, CommandListener* listener, int command)
    : Form(formManager), image_(std::move(picture)), token_(token) {
    setCommandListener(listener);
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(command, DoneText, SoftKeyKind::Command);
    // The widget gets a plain pointer; image_ keeps the ownership and, declared before picture_,
    // outlives it.
    picture_.init(this, image_.get(), true);
    addContent(&picture_);
    answer_.init(this, String(), String(), 0, 1);
    answer_.setNote(GetLangString(HintText));
    addContent(&answer_);
    // Row 1 is the entry line, as the picture took row 0.
    selectContent(1);
}

CaptchaForm::~CaptchaForm() {
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}
