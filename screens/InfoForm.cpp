#include "screens/InfoForm.h"

#include "foundation/StringUtil.h"
#include "foundation/XmlView.h"
#include "gui/LangTable.h"

namespace {

constexpr int BackText = 1;
constexpr int ErrorHeadingText = 339;
const char* const StanzasNamespace = "urn:ietf:params:xml:ns:xmpp-stanzas";

// What each kind of refusal means to the user.
constexpr int NoAnswerInTimeText = 619;
constexpr int NotAvailableText = 620;
constexpr int NotFoundText = 621;
constexpr int NotAllowedText = 622;
constexpr int NotOfferedText = 623;
constexpr int NotAcceptedText = 624;
constexpr int NotDoneText = 625;
// What of a service's own words fits the screen.
constexpr int kServiceWordsShown = 400;

// The stanza error conditions (RFC 6120, 8.3.3; "payment-required" of the
// older list) by what they mean to the user; any other is NotDoneText.
struct Condition {
    const char* name;
    int text;
};
constexpr Condition Conditions[] = {
    {"remote-server-timeout", NoAnswerInTimeText},
    {"service-unavailable", NotAvailableText},
    {"recipient-unavailable", NotAvailableText},
    {"resource-constraint", NotAvailableText},
    {"item-not-found", NotFoundText},
    {"remote-server-not-found", NotFoundText},
    {"jid-malformed", NotFoundText},
    {"gone", NotFoundText},
    {"redirect", NotFoundText},
    {"forbidden", NotAllowedText},
    {"not-allowed", NotAllowedText},
    {"not-authorized", NotAllowedText},
    {"payment-required", NotAllowedText},
    {"registration-required", NotAllowedText},
    {"subscription-required", NotAllowedText},
    {"policy-violation", NotAllowedText},
    {"feature-not-implemented", NotOfferedText},
    {"bad-request", NotAcceptedText},
    {"not-acceptable", NotAcceptedText},
    {"unexpected-request", NotAcceptedText},
    {"conflict", NotAcceptedText},
};

// The conditions of the legacy error codes (XEP-0086).
struct LegacyCode {
    const char* code;
    const char* condition;
};
constexpr LegacyCode LegacyCodes[] = {
    {"302", "redirect"},
    {"400", "bad-request"},
    {"401", "not-authorized"},
    {"402", "payment-required"},
    {"403", "forbidden"},
    {"404", "item-not-found"},
    {"405", "not-allowed"},
    {"406", "not-acceptable"},
    {"407", "registration-required"},
    {"408", "remote-server-timeout"},
    {"409", "conflict"},
    {"500", "internal-server-error"},
    {"501", "feature-not-implemented"},
    {"502", "service-unavailable"},
    {"503", "service-unavailable"},
    {"504", "remote-server-timeout"},
    {"510", "service-unavailable"},
};

// The error's defined condition: its first child of the stanzas namespace
// but the text, else the condition of its legacy code; empty when neither.
String ConditionOf(XmlView error) {
    XmlView child;
    error.ResetChildCursor();
    while (error.NextChild(child)) {
        if (child.Attribute("xmlns") == String(StanzasNamespace) &&
            !(child.Name() == String("text"))) {
            return child.Name();
        }
    }
    const String code = error.Attribute("code");
    for (const LegacyCode& legacy : LegacyCodes) {
        if (code == String(legacy.code)) {
            return String(legacy.condition);
        }
    }
    return String();
}

int ConditionText(const String& condition) {
    for (const Condition& known : Conditions) {
        if (condition == String(known.name)) {
            return known.text;
        }
    }
    return NotDoneText;
}

}  // namespace

String InfoForm::errorText(XmlView error) {
    String text =
        GetLangString(ErrorHeadingText) + "\n" + GetLangString(ConditionText(ConditionOf(error)));
    // The answering service's own words, as it gave them, but for what
    // would turn our heading around or fill the screen.
    for (const String& words : {error.Text(), error.Child("text").Text()}) {
        if (!words.trim().isEmpty()) {
            text += "\n" + OutsideText(words.trim(), kServiceWordsShown);
        }
    }
    return text;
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
