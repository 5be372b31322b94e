#pragma once

#include <cstdint>

#include "foundation/String.h"
#include "gui/Font.h"

class Image;

// A piece of text with its own font, colours and optional inline picture; the
// input of a TextLayout. Colours are 0xRRGGBB; a rich label reads the top byte
// of selectedColour as a link tag (link index + 1).
struct TextRun {
    TextRun(const String& text, const Font& font, uint32_t selectedColour, uint32_t colour,
            Image* image = nullptr, bool unbreakable = false)
        : text(text),
          font(font),
          selectedColour(selectedColour),
          colour(colour),
          image(image),
          unbreakable(unbreakable) {}

    bool hasImage() const { return image != nullptr; }

    String text;
    Font font;
    uint32_t selectedColour;
    uint32_t colour;
    Image* image;       // not owned
    bool link = false;  // set only by FindLinks
    bool unbreakable;   // never split across lines
    // The text from this run to the next run that opens one, or to the end of
    // its paragraph, takes its direction from its own first strong letter, as
    // a paragraph of its own would, and leaves the text before it in place:
    // a chat message's body after its Latin time and name.
    bool opensIsolate = false;
};
