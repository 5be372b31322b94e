#include "screens/InfoForm.h"

#include "foundation/XmlView.h"
#include "gui/LangTable.h"

namespace {

constexpr int BackText = 1;
constexpr int ErrorHeadingText = 339;
const char* const StanzasNamespace = "urn:ietf:params:xml:ns:xmpp-stanzas";

}  // namespace

String InfoForm::errorText(XmlView error) {
    String text = GetLangString(ErrorHeadingText) + "\n";
    String code = error.Attribute("code");
    if (!code.isEmpty()) {
        text += String("[") + code + "] ";
    }
    XmlView child;
    error.ResetChildCursor();
    while (error.NextChild(child)) {
        if (child.Attribute("xmlns") == String(StanzasNamespace)) {
            text += String("[") + child.Name() + "]\n";
            break;
        }
    }
    String own = error.Text();
    if (!own.isEmpty()) {
        text += own + "\n";
    }
    return text + error.Child("text").Text();
}

InfoForm::InfoForm(FormManager* formManager, const String& notice, XmlView error)
    : Form(formManager) {
    setNotice(notice);
    setUp(errorText(error), false);
    setContentPaging(true);
    selectContent(0);
}

InfoForm::InfoForm(FormManager* formManager, const String& title, const String& text)
    : Form(formManager) {
    setTitle(title, nullptr);
    setUp(text, true);
}

void InfoForm::setUp(const String& text, bool bordered) {
    setContentVAlign(1);
    text_.initWithHostFont(this, text, 1, bordered);
    addContent(&text_);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Cancel);
}

InfoForm::~InfoForm() {
    clearContent();
}
