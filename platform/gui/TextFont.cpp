#include "platform/gui/TextFont.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <pango/pangocairo.h>

#include "platform/gui/TextConvert.h"

namespace {

// DejaVu first, so that every machine measures and draws letters alike.
// Characters it lacks come from the installed fonts that have them, in the
// font configuration's order of fallback: emoji from the colour emoji font
// of the package list. Naming that font here as a second family made it
// take over characters DejaVu has in right-to-left text, widening them.
constexpr const char* Family = "DejaVu Sans";

// The texts a font keeps laid out: a screen's rows, labels and soft keys
// many times over.
constexpr size_t ShapedTextUnits = 64;
constexpr size_t ShapedTexts = 128;

// One context per reading direction, shared by measuring and drawing so that
// both see the same glyph advances. Hinting is fixed rather than taken from
// the desktop so that screenshots do not depend on the machine.
PangoContext* sharedContext(bool rightToLeft) {
    static PangoContext* contexts[2] = {nullptr, nullptr};
    PangoContext*& context = contexts[rightToLeft ? 1 : 0];
    if (context == nullptr) {
        context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(context, 96.0);
        pango_context_set_base_dir(context,
                                   rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    }
    return context;
}

// Ascent and descent of the description, in pixels (fractional).
void measure(PangoFontDescription* description, double* ascent, double* descent) {
    PangoFontMetrics* metrics =
        pango_context_get_metrics(sharedContext(false), description, nullptr);
    *ascent = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
    *descent = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
}

}  // namespace

TextFont::TextFont(const FontRequest& request)
    : request_(request), description_(pango_font_description_new()) {
    request_.pixelHeight = std::max(1, request_.pixelHeight);
    pango_font_description_set_family(description_, Family);
    pango_font_description_set_weight(description_,
                                      request_.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description_,
                                     request_.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // The family's em size is smaller than its cell; size the em so that
    // ascent plus descent comes to the pixel height asked for.
    pango_font_description_set_absolute_size(description_, request_.pixelHeight * PANGO_SCALE);
    double ascent = 0;
    double descent = 0;
    measure(description_, &ascent, &descent);
    double cell = ascent + descent;
    if (cell > 0) {
        double em = request_.pixelHeight * request_.pixelHeight / cell;
        pango_font_description_set_absolute_size(description_, em * PANGO_SCALE);
        measure(description_, &ascent, &descent);
        cell = ascent + descent;
    }
    ascent_ = cell > 0 ? static_cast<int>(std::lround(ascent * request_.pixelHeight / cell))
                       : request_.pixelHeight;
}

TextFont::~TextFont() {
    dropShaped();
    pango_font_description_free(description_);
}

PangoLayout* TextFont::layout(std::u16string_view text, bool rightToLeft) const {
    PangoLayout* layout = pango_layout_new(sharedContext(rightToLeft));
    pango_layout_set_auto_dir(layout, FALSE);
    pango_layout_set_font_description(layout, description_);
    if (request_.underline) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    std::string utf8 = TextConvert::toUtf8Bytes(text);
    // Pango stops at a zero byte; show it as the replacement character instead.
    for (size_t at = utf8.find('\0'); at != std::string::npos; at = utf8.find('\0', at)) {
        utf8.replace(at, 1, "\xEF\xBF\xBD");
    }
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

int TextFont::textWidth(std::u16string_view text) const {
    if (text.empty()) {
        return 0;
    }
    const Shaped shaped = this->shaped(text, false);
    g_object_unref(shaped.layout);
    return shaped.width;
}

TextFont::Shaped TextFont::shaped(std::u16string_view text, bool rightToLeft) const {
    if (text.size() > ShapedTextUnits) {
        return shapeNow(text, rightToLeft);
    }
    ShapedTable& table = shaped_[rightToLeft ? 1 : 0];
    auto known = table.find(text);
    if (known == table.end()) {
        if (table.size() >= ShapedTexts) {
            dropShaped();
        }
        known = table.emplace(std::u16string(text), shapeNow(text, rightToLeft)).first;
    }
    g_object_ref(known->second.layout);
    return known->second;
}

TextFont::Shaped TextFont::shapeNow(std::u16string_view text, bool rightToLeft) const {
    Shaped shaped;
    shaped.layout = layout(text, rightToLeft);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(shaped.layout, nullptr, &logical);
    shaped.left = logical.x;
    shaped.width = logical.width;
    shaped.baseline = pango_layout_get_baseline(shaped.layout) / PANGO_SCALE;
    return shaped;
}

void TextFont::dropShaped() const {
    for (ShapedTable& table : shaped_) {
        for (auto& [text, shaped] : table) {
            g_object_unref(shaped.layout);
        }
        table.clear();
    }
}
