#pragma once

#include <string_view>

struct _PangoFontDescription;
struct _PangoLayout;

// What a font is made from: the cell height in pixels (ascent plus descent,
// as a handheld's font height) and one or more of bold, italic, underlined.
struct FontSpec {
    int pixelHeight = 16;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const FontSpec& other) const = default;
};

// One font of the fixed family (DejaVu Sans, so that every machine draws the
// same pixels) at a FontSpec, with its metrics. Text is measured without a
// paint buffer. Made and used on the UI thread; the toolkit keeps one per
// FontSpec for the life of the process.
class TextFont {
  public:
    explicit TextFont(const FontSpec& spec);
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    const FontSpec& spec() const { return spec_; }
    // The cell height (the spec's pixel height) and the baseline's offset in it.
    int height() const { return spec_.pixelHeight; }
    int ascent() const { return ascent_; }
    // The advance of the whole text in pixels.
    int textWidth(std::u16string_view text) const;

    // A layout of the text in this font for drawing; the caller unrefs it.
    _PangoLayout* layout(std::u16string_view text, bool rightToLeft) const;

  private:
    FontSpec spec_;
    _PangoFontDescription* description_;
    int ascent_ = 0;
};
