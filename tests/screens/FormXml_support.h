#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/String.h"
#include "foundation/XmlView.h"
#include "gui/Form.h"
#include "tests/screens/ScreenFixture_support.h"

// A piece of XML (UTF-8) and a view on it, as the XMPP client hands a
// stanza's element to a screen.
struct XmlText {
    explicit XmlText(const char* utf8);
    XmlText(const XmlText&) = delete;
    XmlText& operator=(const XmlText&) = delete;

    String text;
    XmlView view;
};

// Records the pages the forms would open in the browser while it lives.
class OpenedLinks {
  public:
    OpenedLinks();
    ~OpenedLinks();

    std::vector<String> take() { return std::exchange(links, {}); }

    std::vector<String> links;
};

// Shows made over the fixture's recording screen, lets the loop run once and
// keeps it in slot (the form there before is deleted); the shown form.
template <typename T>
T* ShowOver(ScreenFixture& screens, std::unique_ptr<Form>& slot, std::unique_ptr<T> made) {
    made->show(&screens.ui.previous);
    screens.ui.gui.pump();
    slot = std::move(made);
    return static_cast<T*>(slot.get());
}
