#include "tests/screens/FormXml_support.h"

#include <string>

#include "screens/LinkOpener.h"

XmlText::XmlText(const char* utf8) : text(String::fromUtf8Bytes(std::string(utf8))) {
    view.Init(text.units().data(), 0, text.length());
}

OpenedLinks::OpenedLinks() {
    SetFormLinkOpener([this](const String& link) {
        links.push_back(link);
        return 0;
    });
}

OpenedLinks::~OpenedLinks() {
    SetFormLinkOpener({});
}
