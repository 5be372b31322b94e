#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "foundation/String.h"
#include "foundation/XmlView.h"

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
