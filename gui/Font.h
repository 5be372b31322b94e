#pragma once

#include "foundation/String.h"

class TextFont;

// Pixel heights of the three font sizes.
struct FontSizes {
    int small;
    int medium;
    int large;
};

// A font named by style and symbolic size, copied freely as a value. The real
// font is made on first use and kept for the life of the process, one per
// (style, size). The styles are exclusive values: a combination such as
// bold | italic gives a plain font. UI thread only.
class Font {
  public:
    static constexpr int StylePlain = 0;
    static constexpr int StyleBold = 1;
    static constexpr int StyleItalic = 2;
    static constexpr int StyleUnderlined = 4;
    static constexpr int SizeMedium = 0;
    static constexpr int SizeSmall = 8;  // also any size value not listed here
    static constexpr int SizeLarge = 16;

    // Face, style and size all 0: the plain medium font.
    Font() = default;
    explicit Font(int size) : size_(size) {}
    Font(int face, int style, int size) : face_(face), style_(style), size_(size) {}

    // The font to measure and draw with, made on first use.
    const TextFont& textFont() const;
    // The cell height and the baseline's offset in it, in pixels.
    int height() const;
    int ascent() const;
    int stringWidth(const String& text) const;
    // Width of the units [start, start + length), cut to the text.
    int substringWidth(const String& text, int start, int length) const;

    int face() const { return face_; }
    int style() const { return style_; }
    int size() const { return size_; }
    bool operator==(const Font& other) const {
        return face_ == other.face_ && size_ == other.size_ && style_ == other.style_;
    }

    // The three sizes for a system font systemHeight pixels high: small is
    // 84 % of it but at least 13 (and then medium is 16), large 120 % of medium.
    static FontSizes sizesFor(int systemHeight);
    // The system font height the sizes derive from; 14 unless changed before
    // the first font is made.
    static int systemHeight();
    static void setSystemHeight(int pixels);

  private:
    int face_ = 0;  // not used to pick the font
    int style_ = 0;
    int size_ = 0;
    mutable const TextFont* cached_ = nullptr;  // owned by the process-wide cache
};
