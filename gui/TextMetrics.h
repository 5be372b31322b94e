#pragma once

#include "foundation/String.h"

class Font;

// How rich text is measured: by the fonts themselves unless another
// measure (a fixed-width one in tests) is installed. UI thread only.
class TextMetrics {
  public:
    virtual ~TextMetrics() = default;
    virtual int height(const Font& font) const;
    virtual int ascent(const Font& font) const;
    // Width of the units [start, start + length) of text.
    virtual int width(const Font& font, const String& text, int start, int length) const;

    // The measure in use.
    static const TextMetrics& current();
    // Installs metrics (null: the fonts' own) and returns the one before.
    static const TextMetrics* install(const TextMetrics* metrics);
};
