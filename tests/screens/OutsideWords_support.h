#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/PeerText.h"
#include "foundation/String.h"
#include "foundation/XmlView.h"
#include "gui/Label.h"

// Words a hostile peer or server may send, each starting with the marker
// "Zq" so that a test finds where they are shown.
struct HostileWords {
    const char* what;
    std::string xml;  // escaped for an XML attribute or text
    // Ends in the marker "Zw", which must be drawn too.
    bool endMarked = false;
};

inline std::vector<HostileWords> AllHostileWords() {
    std::string long10k = "Zq";
    while (long10k.size() < 10 * 1024) {
        long10k += " lorem";
    }
    return {
        // Each kind the gate keeps off the screen: direction controls, the
        // separators, C0 and C1 controls, what draws nothing (a zero-width
        // space, the soft hyphen, the Mongolian vowel separator, an
        // invisible operator, a tag, a byte-order mark), a blank letter.
        {"every kind of invisible or breaking character",
         "Zq&#x202E;&#x2066;&#x200F;&#x2028;&#x2029;&#x85;&#x9B;&#x9;&#xA;&#x200B;&#xAD;&#x180E;"
         "&#x2061;&#xE0042;&#xFEFF;&#x3164;Zw",
         true},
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

// Fails the test when shown holds a character that the gate of others'
// words keeps off the screen (Unicode's controls, format characters and
// separators, the fillers): one that starts a new line, turns the text
// around or hides in it.
inline void ExpectNoneHidden(const String& shown) {
    const std::u16string& units = shown.units();
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        // A joiner between two pictographs is the one the gate keeps.
        if (OutsideCharacterKind(c) != OutsideCharacter::Kept && c != 0x200D) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
            ADD_FAILURE() << hex << " shown in " << shown.toUtf8Bytes().substr(0, 200);
            return;
        }
    }
}

// Fails the test unless what a screen drew (each text a Canvas drew)
// shows the words: their marker, and their end marker with it where they
// have one, none of the characters the gate keeps off, and no more of them
// than a screen holds.
inline void ExpectDrawnSafely(const std::vector<String>& drawn, const HostileWords& words) {
    bool marker = false;
    bool end = !words.endMarked;
    int units = 0;
    for (const String& text : drawn) {
        // An address is shown in lower case.
        const String lower = text.toLowerCase();
        marker = marker || lower.indexOf("zq") >= 0;
        end = end || lower.indexOf("zw") >= 0;
        ExpectNoneHidden(text);
        units += text.length();
    }
    std::string all;
    for (const String& text : drawn) {
        all += "[" + text.toUtf8Bytes().substr(0, 100) + "] ";
    }
    EXPECT_TRUE(marker && end) << "not drawn: " << all;
    // What the smallest screen holds, our own words and keys included.
    EXPECT_LE(units, 1500) << all.substr(0, 400);
}

// Fails the test unless shown holds the marker and no unit that would start
// a new line, turn the text around or hide in it, and is no longer than a
// few lines of a chat.
inline void ExpectShownSafely(const String& shown) {
    EXPECT_GE(shown.indexOf("Zq"), 0) << "not shown: " << shown.toUtf8Bytes().substr(0, 200);
    ExpectNoneHidden(shown);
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
