// links: screens gui data calls xmpp foundation
// Forms from services (data forms, legacy queries, their appearance and jump
// elements) through the form screen and back out as the answer: nothing may
// crash, no page may reach the browser unless it is a web page, and the
// answer must be well-formed XML whatever the service put into names, values
// and options.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/XmlView.h"
#include "gui/FormManager.h"
#include "gui/TextMetrics.h"
#include "screens/LinkOpener.h"
#include "screens/XDataForm.h"

namespace {

// Every unit 6 pixels wide, 10 high: no fonts are needed.
class FixedMetrics : public TextMetrics {
  public:
    int height(const Font&) const override { return 10; }
    int ascent(const Font&) const override { return 8; }
    int width(const Font&, const String& text, int start, int length) const override {
        return 6 * length;
    }
};

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// True when text is a row of complete elements and nothing else.
bool ElementsOnly(const String& text) {
    XmlView view;
    view.Init(text.units().data(), 0, text.length());
    int at = 0;
    while (at < text.length()) {
        int end = view.FindElementEnd(at);
        if (end <= at || text.charAt(at) != u'<') {
            return false;
        }
        at = end;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) {
        return 0;
    }
    static FixedMetrics metrics;
    TextMetrics::install(&metrics);
    static FormManager forms;
    SetFormLinkOpener([](const String& link) {
        String lower = link.toLowerCase();
        check(lower.startsWith("http://") || lower.startsWith("https://"));
        return 0;
    });
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The first byte chooses how the service's element arrives.
    switch (data[0] % 3) {
        case 0:
            body = "<x xmlns='jabber:x:data' type='form'>" + body + "</x>";
            break;
        case 1:
            body = "<query xmlns='jabber:iq:register'>" + body + "</query>";
            break;
        default:
            break;
    }
    String text = String::fromUtf8Bytes(body);
    XmlView element;
    element.Init(text.units().data(), 0, text.length());
    XDataForm form(&forms, String("t"), String("f"), element, nullptr, data[0] & 8 ? 51232 : 0);
    for (int i = 0; i < form.contentCount(); ++i) {
        form.selectContent(i);
        form.onCommand(XDataForm::CollapseCommand);
        form.onCommand(XDataForm::OpenLinkCommand);
    }
    String answer = form.submitXml();
    if (!form.isLegacy()) {
        check(answer.startsWith("<x xmlns='jabber:x:data' type='submit'>"));
    }
    check(ElementsOnly(answer));
    return 0;
}
