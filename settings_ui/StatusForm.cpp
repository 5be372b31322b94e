/*
 * Lets the user choose a show, a status text and a priority. The constructor fills the controls
 * from its arguments, and the accessors convert the current control contents back to numbers each
 * time they are called, so the target must read them while the form exists.
 */
#include "settings_ui/StatusForm.h"

#include <algorithm>

#include "data/Settings.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"
#include "settings_ui/SettingsPage.h"

namespace {

constexpr int TitleText = 256;
constexpr int OkText = 2;
constexpr int BackText = 1;
constexpr int ShowText = 108;
constexpr int StatusTextCaption = 257;
constexpr int PriorityText = 258;

// The shows in the order of the list: the value the XMPP client numbers them
// by, their label and their picture.
struct ShowEntry {
    const char* value;
    int labelText;
    int image;
};
// The rows do not follow the numbers: show 4 is the second row and show 2 the fifth, so a row
// index must not be used as a show number.
constexpr ShowEntry Shows[] = {
    {"1", 251, 1}, {"4", 252, 66}, {"3", 254, 3}, {"5", 255, 67}, {"2", 253, 2}, {"6", 416, 0},
};

}  // namespace

StatusForm::StatusForm(FormManager* formManager, CommandListener* target, int okCommand, int show,
                       const String& statusText, int priority)
    : Form(formManager) {
    setCommandListener(target);
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(okCommand, OkText, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);

    shows_.init(this, GetLangString(ShowText));
    for (const ShowEntry& entry : Shows) {
        shows_.addItem(String(entry.value), GetLangString(entry.labelText), GetImage(entry.image));
    }
    // Selects by value, not by row: show 5 becomes "5" and picks the fourth entry.
    shows_.select(String() + show);
    text_.setMaxLength(Settings::MaxStatusTextUnits);
    text_.init(this, GetLangString(StatusTextCaption), statusText, InputMode::Any, 3);
    priority_.init(this, GetLangString(PriorityText), String() + priority, InputMode::Digits, 1);
    addContent(&shows_);
    addContent(&text_);
    addContent(&priority_);
    selectContent(0);
}

StatusForm::~StatusForm() {
    // The controls are members: out of the content before the panel goes.
    clearContent();
}

int StatusForm::show() const {
    return SettingsNumber(shows_.selectedValue());
}

// SettingsNumber already limits overlong input to 32 bits, then the clamp applies: 500 gives 127,
// -200 gives -128.
int StatusForm::priority() {
    return std::clamp(SettingsNumber(priority_.getText()), LowestPriority, HighestPriority);
}
