#pragma once

#include "foundation/String.h"
#include "foundation/XmlView.h"

// The owning variant of XmlView: keeps its own copy of the element's text and
// a view over the whole of it. This is how a stanza crosses from the XMPP
// thread to the GUI thread. Child views point into the element's own text and
// are valid while the element lives unchanged.
class XmlElement {
  public:
    XmlElement() = default;
    // Copies the view's range (with any blanks before the element), with
    // the declarations it needs from around it (XmlView::ToStringWithNamespaces).
    explicit XmlElement(const XmlView& view);
    XmlElement(const XmlElement& other);
    XmlElement& operator=(const XmlElement& other);

    String ToString() const { return view_.ToString(); }
    String Name() { return view_.Name(); }
    String Attribute(const String& name) { return view_.Attribute(name); }
    String Attribute(const char* name) { return view_.Attribute(name); }
    String Text() { return view_.Text(); }
    XmlView Child(const String& name) { return view_.Child(name); }
    XmlView Child(const char* name) { return view_.Child(name); }
    XmlView Child(const char* localName, const char* ns) { return view_.Child(localName, ns); }
    bool NextChild(XmlView& out) { return view_.NextChild(out); }
    void ResetChildCursor() { view_.ResetChildCursor(); }
    XmlView& View() { return view_; }

  private:
    void PointAtText();

    XmlView view_;
    String text_;
};
