#pragma once

#include "foundation/PeerText.h"
#include "foundation/String.h"
#include "gui/Form.h"

class XmlView;

// The screen of a form a service sent: a data form (room configuration,
// registration, a command's step or result, a search form or its result
// items) or the legacy query whose children are the fields. It builds the
// user's answer; the owner sets the soft keys, wraps submitXml into its
// stanza and sends it. The optional jump element names a discovery node the
// jump soft key leads to. UI thread only.
class XDataForm : public Form {
  public:
    // Private commands of the form's rich texts.
    static constexpr int OpenLinkCommand = 255;
    static constexpr int CollapseCommand = 254;

    // element: the data form itself, a stanza child holding it as "x", or a
    // legacy query. jumpCommand 0: no jump soft key. The form's own title,
    // when it has one, takes the place of title.
    XDataForm(FormManager* formManager, const String& title, const String& from, XmlView element,
              CommandListener* listener, int jumpCommand);
    ~XDataForm() override;

    // The answer: "<x xmlns='jabber:x:data' type='submit'>" with the fields
    // from the last to the first, or the legacy query's children.
    String submitXml();
    String from() const { return from_; }
    String gotoJid() const { return gotoJid_; }
    String gotoNode() const { return gotoNode_; }
    bool isLegacy() const { return legacy_; }
    bool isTextPage() const { return textPage_; }
    String instructions() const { return instructions_; }

    // The content item at index; for a field, the widget inside it.
    Widget* getContent(int index) const;

    int onCommand(int id) override;
    // The edit inside the field at index.
    NativeEdit* editAt(int index) override;

  private:
    void readDataForm(XmlView form, int jumpCommand);
    void readLegacy(XmlView query);
    void checkTextPage();

    PeerText title_;
    // The service's instructions, a gated line each.
    String instructions_;
    String from_;
    bool legacy_ = false;
    bool textPage_ = false;
    String gotoJid_;
    String gotoNode_;
};
