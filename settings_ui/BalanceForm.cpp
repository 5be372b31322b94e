/*
 * Lays out the balance and the access code as a heading, a value and a note each. The constructor
 * does all the work, and the form keeps the plain code for the listener to read back.
 */
#include "settings_ui/BalanceForm.h"

#include "gui/LangTable.h"

namespace {

constexpr int TitleText = 159;
constexpr int BackText = 1;
constexpr int AccountPageText = 166;
constexpr int BalanceHeading = 51;
constexpr int BalanceNote = 52;
constexpr int CodeHeading = 53;
constexpr int CodeNote = 54;

}  // namespace

BalanceForm::BalanceForm(FormManager* formManager, CommandListener* listener, int command,
                         const String& balance, const String& authCookie)
    : Form(formManager), authCookie_(authCookie) {
    setCommandListener(listener);
    setContentPaging(true);
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);
    setSoftKeyText(command, AccountPageText, SoftKeyKind::Command);
    // A balance of "3.20" becomes "3.20 USD" and a second line holding one space, which sets it
    // apart from the note. The code gets the same ending, so its exact value is in authCookie_,
    // not in the line.
    const String texts[LineCount] = {
        GetLangString(BalanceHeading), balance + " USD\n ", GetLangString(BalanceNote),
        GetLangString(CodeHeading),    authCookie + "\n ",  GetLangString(CodeNote),
    };
    for (int i = 0; i < LineCount; ++i) {
        lines_[i].init(this, texts[i], getFont(), 0, true);
        addContent(&lines_[i]);
    }
    selectContent(0);
}

BalanceForm::~BalanceForm() {
    // The lines are members: out of the content before the panel goes.
    clearContent();
}
