#pragma once

#include <vector>

#include "foundation/PeerText.h"
#include "gui/Form.h"
#include "gui/TextBox.h"

class XmlView;

// A read-only page with a Back key: an XMPP error turned into a short
// report under the address that answered, or a title and a text of the
// caller's. UI thread only.
class InfoForm : public Form {
  public:
    // The error variant: notice (the address that answered, through the
    // gate of others' words) in the notice bar, the report as text.
    InfoForm(FormManager* formManager, const String& notice, XmlView error);
    // The plain variant.
    InfoForm(FormManager* formManager, const String& title, const String& text);
    // A server's or a peer's words under a title, a line each.
    InfoForm(FormManager* formManager, const String& title, const std::vector<PeerText>& lines);
    ~InfoForm() override;

    String text() const { return text_.getText(); }

    // The heading, what the error's condition (or its legacy code) means to
    // the user, and the service's own words: the legacy text and the text
    // element's text, a line each.
    static String errorText(XmlView error);

  private:
    void setUp(const String& text, bool bordered);

    TextBox text_;
};
