/*
 * Copies the user's display choices into the toolkit's shared settings object and connects the
 * smiley source. A later assignment to a field of the source settings reaches the toolkit only
 * when this runs again.
 */
#include "data/ToolkitSettings.h"

#include "data/Settings.h"
#include "data/SmileySet.h"
#include "gui/Canvas.h"
#include "gui/GuiSettings.h"

void ApplyToolkitSettings(const Settings& from) {
    GuiSettings& to = TheGuiSettings();
    to.defaultFont = from.defaultFont;
    to.menuFont = from.menuFont;
    to.wideScroller = from.wideScroller;
    to.useSmiles = from.useSmiles;
    to.chatTextAlignRight = from.chatTextAlignRight;
    to.collapseMessageSize = from.collapseMessageSize;
    to.autoCollapseSize = from.autoCollapseSize;
    to.showSendButton = from.showSendButton;
    to.pageScroll = from.pageScroll;
    to.numberOfLinesInEdit = from.numberOfLinesInEdit;
    to.chatFont = from.chatFont;
    // Storing the address does not load the smileys yet.
    to.smileys = &TheSmileySource();
    SetSpecialEffects(from.specialEffects);
}
