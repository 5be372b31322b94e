#include "tests/xmpp/RosterContacts_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/StringUtil.h"
#include "foundation/XmlView.h"

std::vector<RosterContact> ParseContacts(const std::vector<std::string>& lines,
                                         const std::string& why) {
    std::vector<RosterContact> contacts;
    for (const std::string& line : lines) {
        std::vector<String> fields = SplitString(String::fromUtf8Bytes(line), "|");
        if (fields.size() != 4) {
            ADD_FAILURE() << "contact line " << line;
            return {};
        }
        RosterContact c{fields[0], fields[1], {}, fields[3]};
        if (!fields[2].isEmpty()) {
            c.groups = SplitString(fields[2], ",");
        }
        contacts.push_back(c);
    }
    EXPECT_FALSE(contacts.empty()) << why;
    return contacts;
}

std::string RosterMismatch(const String& iq, const std::vector<RosterContact>& contacts) {
    XmlView view;
    view.Init(iq.c_str(), 0, iq.length());
    XmlView query = view.Child("query");
    std::string out;
    size_t items = 0;
    XmlView item;
    while (query.NextChild(item)) {
        ++items;
        String jid = item.Attribute("jid");
        auto c = std::find_if(contacts.begin(), contacts.end(),
                              [&](const RosterContact& k) { return k.jid == jid; });
        if (c == contacts.end()) {
            out += "unexpected " + jid.toUtf8Bytes() + "\n";
            continue;
        }
        if (!(item.Attribute("name") == c->name)) {
            out += jid.toUtf8Bytes() + ": name " + item.Attribute("name").toUtf8Bytes() + "\n";
        }
        if (!(item.Attribute("subscription") == c->subscription)) {
            out += jid.toUtf8Bytes() + ": subscription " +
                   item.Attribute("subscription").toUtf8Bytes() + "\n";
        }
        std::vector<String> groups;
        XmlView group;
        while (item.NextChild(group)) {
            if (group.Name() == String("group")) {
                groups.push_back(group.Text());
            }
        }
        auto byText = [](const String& a, const String& b) {
            return a.toUtf8Bytes() < b.toUtf8Bytes();
        };
        std::sort(groups.begin(), groups.end(), byText);
        std::vector<String> wanted = c->groups;
        std::sort(wanted.begin(), wanted.end(), byText);
        if (groups != wanted) {
            out += jid.toUtf8Bytes() + ": other groups\n";
        }
    }
    if (items != contacts.size()) {
        out +=
            std::to_string(items) + " items for " + std::to_string(contacts.size()) + " contacts\n";
    }
    return out;
}
