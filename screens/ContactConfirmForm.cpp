#include "screens/ContactConfirmForm.h"

#include "data/RosterItemInfo.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"

namespace {

constexpr int YesText = 46;
constexpr int NoText = 47;

}  // namespace

ContactConfirmForm::ContactConfirmForm(FormManager* formManager, CommandListener* listener,
                                       const RosterItemInfo* contact, int yesCommand, int noCommand)
    : Form(formManager) {
    build(listener, contact, 74, 44, 75, yesCommand, noCommand);
}

ContactConfirmForm::ContactConfirmForm(Request, FormManager* formManager, CommandListener* listener,
                                       const RosterItemInfo* contact, int yesCommand, int noCommand)
    : Form(formManager) {
    build(listener, contact, 99, 45, 100, yesCommand, noCommand);
}

ContactConfirmForm::~ContactConfirmForm() {
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}

void ContactConfirmForm::build(CommandListener* listener, const RosterItemInfo* contact, int title,
                               int picture, int question, int yesCommand, int noCommand) {
    setCommandListener(listener);
    setContentVAlign(1);
    setTitle(GetLangString(title), nullptr);
    setSoftKeyText(yesCommand, YesText, SoftKeyKind::Command);
    setSoftKeyText(noCommand, NoText, SoftKeyKind::Cancel);
    picture_.init(this, GetImage(picture), true);
    name_.init(this, contact != nullptr ? contact->name : String(), getBoldFont(), 1, true);
    question_.initWithHostFont(this, GetLangString(question), 1, true);
    addContent(&picture_);
    addContent(&name_);
    addContent(&question_);
}
