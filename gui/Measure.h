#pragma once

#include "foundation/String.h"
#include "gui/Font.h"
#include "gui/TextMetrics.h"

// The line height and text width of a font by the measure in use, so that
// widgets size themselves as their text is laid out.
inline int FontHeight(const Font& font) {
    return TextMetrics::current().height(font);
}

inline int TextWidth(const Font& font, const String& text) {
    return TextMetrics::current().width(font, text, 0, text.length());
}
