#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct _PangoFontDescription;
struct _PangoLayout;

// What a font is made from: the cell height in pixels (ascent plus descent,
// as a handheld's font height) and one or more of bold, italic, underlined.
struct FontRequest {
    int pixelHeight = 16;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const FontRequest& other) const = default;
};

// One font of the fixed family (DejaVu Sans, so that every machine draws the
// same pixels) at a FontRequest, with its metrics. Text is measured without a
// paint buffer. Made and used on the UI thread; the toolkit keeps one per
// FontRequest for the life of the process.
class TextFont {
  public:
    explicit TextFont(const FontRequest& request);
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    const FontRequest& request() const { return request_; }
    // The cell height (the requested pixel height) and the baseline's offset in it.
    int height() const { return request_.pixelHeight; }
    int ascent() const { return ascent_; }
    // The advance of the whole text in pixels.
    int textWidth(std::u16string_view text) const;

    // A layout of the text in this font for drawing; the caller unrefs it.
    _PangoLayout* layout(std::u16string_view text, bool rightToLeft) const;

    // The text laid out for drawing, with its logical left edge and width
    // and its baseline, in pixels; the caller unrefs the layout. A paint
    // draws every text of the screen again: short texts are laid out once
    // and kept (the oldest all dropped when there are many).
    struct Shaped {
        _PangoLayout* layout = nullptr;
        int left = 0;
        int width = 0;
        int baseline = 0;
    };
    Shaped shaped(std::u16string_view text, bool rightToLeft) const;

  private:
    struct UnitsHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view units) const {
            return std::hash<std::u16string_view>()(units);
        }
    };
    using ShapedTable = std::unordered_map<std::u16string, Shaped, UnitsHash, std::equal_to<>>;

    Shaped shapeNow(std::u16string_view text, bool rightToLeft) const;
    void dropShaped() const;

    FontRequest request_;
    _PangoFontDescription* description_;
    int ascent_ = 0;
    mutable ShapedTable shaped_[2];  // by direction, left to right first; UI thread
};
