#pragma once

#include <vector>

#include "gui/TextFragment.h"

// One laid-out line: its fragments left to right in storage order.
struct TextLine {
    std::vector<TextFragment> fragments;

    // The tallest fragment; 0 for an empty line.
    int height() const;
    // How far below the line's top the painters put the baseline.
    int ascent() const;
    int width(const String& text) const;
};

// The line with neighbours of the same direction, font and colours joined;
// pictures and unbreakable fragments stay apart, nothing is reordered.
TextLine MergeLine(const TextLine& line);

// The line with each text fragment cut where the reading direction changes,
// every piece marked. A right-to-left piece reaches from a right-to-left unit
// to the last one before the next left-to-right letter: blanks, digits and
// punctuation around it stay outside, so drawn right to left they do not
// change sides and the space before the next word keeps its place.
// Pictures and unbreakable fragments are only marked.
TextLine SplitDirections(const String& text, const TextLine& line);
