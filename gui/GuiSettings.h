#pragma once

#include <cstdint>

// The user settings the toolkit's widgets read, as the application last
// filled them from its stored settings; the toolkit itself never loads or
// saves settings. Font sizes are Font size values (0, 8 or 16). UI thread only.
struct GuiSettings {
    bool useSmiles = true;            // smiley codes in chat messages become pictures
    bool chatTextAlignRight = false;  // chat messages are right-aligned
    int32_t collapseMessageSize = 2;  // lines a collapsed message keeps
    int32_t autoCollapseSize = 5;     // longer messages start collapsed; 0 never
    bool showSendButton = false;      // a send button beside the chat input line
    bool pageScroll = true;           // a held Up or Down key pages through the chat
    int32_t numberOfLinesInEdit = 1;  // text lines of the chat input line
    int32_t chatFont = 8;             // font size of the chat view
};

// The process-wide settings view; defaults until the application fills it.
GuiSettings& TheGuiSettings();
