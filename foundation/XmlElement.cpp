#include "foundation/XmlElement.h"

XmlElement::XmlElement(const XmlView& view) : text_(view.ToStringWithNamespaces()) {
    PointAtText();
}

XmlElement::XmlElement(const XmlElement& other) : text_(other.text_) {
    PointAtText();
}

XmlElement& XmlElement::operator=(const XmlElement& other) {
    if (this != &other) {
        text_ = other.text_;
        PointAtText();
    }
    return *this;
}

void XmlElement::PointAtText() {
    if (text_.isEmpty()) {
        view_ = XmlView();
    } else {
        view_.Init(text_.c_str(), 0, text_.length());
    }
}
