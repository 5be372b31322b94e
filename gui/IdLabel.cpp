/*
 * Passes the visible layout to Label and keeps the id and text beside it.
 */
#include "gui/IdLabel.h"

void IdLabel::init(WidgetHost* host, int id, const String& text, const TextLayout& layout,
                   Image* leftIcon) {
    Label::init(host, layout, leftIcon, false, nullptr, true);
    id_ = id;
    text_ = text;
}
