#include "screens/InfoForm.h"

#include "foundation/StringUtil.h"
#include "foundation/XmlView.h"
#include "gui/LangTable.h"
#include "screens/ErrorWords.h"
#include "xmpp/Namespaces.h"
#include "xmpp/StanzaError.h"

namespace {

constexpr int BackText = 1;
constexpr int ErrorHeadingText = 339;
// What of a service's own words fits the screen, and of the notice: the
// address that answered.
constexpr int kServiceWordsShown = 400;
constexpr int kNoticeUnitsShown = 80;

String JoinedLines(const std::vector<PeerText>& lines) {
    String text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? "" : "\n") + lines[i];
    }
    return text;
}

}  // namespace

String InfoForm::errorText(XmlView error) {
    String text = GetLangString(ErrorHeadingText) + "\n" +
                  GetLangString(WordsOfCondition(StanzaErrorCondition(error)).service);
    // The answering service's own words, as it gave them, but for what
    // would turn our heading around or fill the screen.
    for (const String& words : {error.Text(), error.Child("text", kStanzasNamespace).Text()}) {
        if (!words.trim().isEmpty()) {
            text += "\n" + OutsideText(words.trim(), kServiceWordsShown);
        }
    }
    return text;
}

InfoForm::InfoForm(FormManager* formManager, const String& notice, XmlView error)
    : Form(formManager) {
    setNotice(OutsideText(notice, kNoticeUnitsShown));
    setUp(errorText(error), false);
    setContentPaging(true);
    selectContent(0);
}

InfoForm::InfoForm(FormManager* formManager, const String& title, const String& text)
    : Form(formManager) {
    setTitle(title, nullptr);
    setUp(text, true);
}

InfoForm::InfoForm(FormManager* formManager, const String& title,
                   const std::vector<PeerText>& lines)
    : InfoForm(formManager, title, JoinedLines(lines)) {}

void InfoForm::setUp(const String& text, bool bordered) {
    setContentVAlign(1);
    text_.initWithHostFont(this, text, 1, bordered);
    addContent(&text_);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Cancel);
}

InfoForm::~InfoForm() {
    clearContent();
}
