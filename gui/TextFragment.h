#pragma once

#include <cstdint>

#include "foundation/String.h"
#include "gui/Font.h"

class Image;

// A styled span [start, start + length) of a layout's text. An image fragment
// still covers its span (a smiley's code) but is measured and drawn as the
// picture.
struct TextFragment {
    int32_t start = 0;
    int32_t length = 0;
    Font font;
    uint32_t selectedColour = 0;
    uint32_t colour = 0;
    Image* image = nullptr;  // not owned
    bool rightToLeft = false;
    bool unbreakable = false;

    bool isImage() const { return image != nullptr; }
    // The picture's width, else the text span's width in the font.
    int width(const String& text) const;
    // The picture's height, else the font's.
    int height() const;
    // Half the picture's height, else the font's ascent.
    int ascent() const;
};

// True when a unit of the fragment's span is in a right-to-left script block
// (Hebrew, Arabic and their presentation forms).
bool IsRightToLeft(const String& text, const TextFragment& fragment);
bool IsRightToLeftUnit(char16_t unit);
