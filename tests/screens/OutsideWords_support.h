#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/String.h"
#include "foundation/XmlView.h"
#include "gui/Label.h"

// Words a hostile peer or server may send, each starting with the marker
// "Zq" so that a test finds where they are shown.
struct HostileWords {
    const char* what;
    std::string xml;  // escaped for an XML attribute or text
};

inline std::vector<HostileWords> AllHostileWords() {
    std::string long10k = "Zq";
    while (long10k.size() < 10 * 1024) {
        long10k += " lorem";
    }
    return {
        {"right-to-left override", "Zq&#x202E;gpj.exe"},
        {"line separator", "Zq one&#x2028;two"},
        {"next line", "Zq one&#x85;two"},
        {"zero-width space", "Zq&#x200B;one"},
        {"10 KB", long10k},
    };
}

// The words as a reader of the XML has them.
inline String Decoded(const HostileWords& words) {
    const String element = String::fromUtf8Bytes("<x>" + words.xml + "</x>");
    XmlView view;
    view.Init(element.c_str(), 0, element.length());
    return view.Text();
}

// Fails the test unless shown holds the marker and no unit that would start
// a new line, turn the text around or hide in it, and is no longer than a
// few lines of a chat.
inline void ExpectShownSafely(const String& shown) {
    EXPECT_GE(shown.indexOf("Zq"), 0) << "not shown: " << shown.toUtf8Bytes().substr(0, 200);
    for (char16_t u : shown.units()) {
        const bool breaks = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        const bool turns = u == 0x061C || u == 0x200E || u == 0x200F ||
                           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        const bool hides = (u >= 0x200B && u <= 0x200D) || u == 0x2060 || u == 0xFEFF;
        if (breaks || turns || hides) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(u));
            ADD_FAILURE() << hex << " shown in " << shown.toUtf8Bytes().substr(0, 200);
            break;
        }
    }
    // A few lines of a chat on the smallest screen, the program's own words
    // around them included.
    EXPECT_LE(shown.length(), 400);
}

// The same for the label's text, and its lines stay inside its width and
// its rows within the height of a screen.
inline void ExpectInsideItsBox(Label* label) {
    ASSERT_NE(label, nullptr);
    ExpectShownSafely(label->getText());
    EXPECT_LE(label->layout().width(), label->getWidth());
    EXPECT_LE(label->getHeight(), 320) << "taller than the screen";
}
