/*
 * Forwards measuring to the fonts and holds the one measure in use, which current() hands out and
 * install() swaps.
 */
#include "gui/TextMetrics.h"

#include "foundation/GuiThread.h"
#include "gui/Font.h"

namespace {

const TextMetrics fontMetrics;
// Not owned: an installed measure must outlive its use. Passing install's result back to it
// restores the former state, null included.
const TextMetrics* installed = nullptr;  // UI thread

}  // namespace

int TextMetrics::height(const Font& font) const {
    return font.height();
}

int TextMetrics::ascent(const Font& font) const {
    return font.ascent();
}

int TextMetrics::width(const Font& font, const String& text, int start, int length) const {
    return font.substringWidth(text, start, length);
}

const TextMetrics& TextMetrics::current() {
    AssertGuiThread();
    return installed != nullptr ? *installed : fontMetrics;
}

const TextMetrics* TextMetrics::install(const TextMetrics* metrics) {
    AssertGuiThread();
    const TextMetrics* before = installed;
    installed = metrics;
    return before;
}
