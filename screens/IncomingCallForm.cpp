#include "screens/IncomingCallForm.h"

#include "data/RosterItemInfo.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"

namespace {

constexpr int AcceptText = 168;
constexpr int RejectText = 308;

}  // namespace

IncomingCallForm::IncomingCallForm(FormManager* formManager, CommandListener* target,
                                   const String& sessionId, const RosterItemInfo* caller,
                                   int acceptCommand, int rejectCommand)
    : IncomingCallForm(formManager, target, sessionId, caller, acceptCommand, rejectCommand, 82,
                       40) {}

IncomingCallForm::IncomingCallForm(Video, FormManager* formManager, CommandListener* target,
                                   const String& sessionId, const RosterItemInfo* caller,
                                   int acceptCommand, int rejectCommand)
    : IncomingCallForm(formManager, target, sessionId, caller, acceptCommand, rejectCommand, 608,
                       223) {}

IncomingCallForm::IncomingCallForm(FormManager* formManager, CommandListener* target,
                                   const String& sessionId, const RosterItemInfo* caller,
                                   int acceptCommand, int rejectCommand, int titleText, int picture)
    : Form(formManager),
      target_(target),
      sessionId_(sessionId),
      acceptCommand_(acceptCommand),
      rejectCommand_(rejectCommand) {
    build(caller, titleText, picture);
}

IncomingCallForm::~IncomingCallForm() {
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}

void IncomingCallForm::build(const RosterItemInfo* caller, int titleText, int picture) {
    setContentPaging(true);
    setContentVAlign(1);
    setCommandListener(target_);
    callerJid_ = caller != nullptr ? caller->jid : String();
    setTitle(GetLangString(titleText), nullptr);
    picture_.init(this, GetImage(picture), false);
    addContent(&picture_);
    setSoftKeyText(acceptCommand_, AcceptText, SoftKeyKind::Command);
    setSoftKeyText(rejectCommand_, RejectText, SoftKeyKind::Cancel);
    String name = caller != nullptr ? caller->name : String();
    text_.init(this, GetLangString(titleText) + "\n \n" + name, getBoldFont(), 1, true);
    text_.setBordered(false);
    addContent(&text_);
}

void IncomingCallForm::keyPressed(int key) {
    if (key == KeyCode::Talk || key == KeyCode::End) {
        if (target_ != nullptr) {
            target_->onCommand(key == KeyCode::Talk ? acceptCommand_ : rejectCommand_);
        }
        return;
    }
    Form::keyPressed(key);
}
