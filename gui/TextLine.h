#pragma once

#include <vector>

#include "gui/TextFragment.h"
#include "platform/gui/TextBidi.h"

// One laid-out line: its fragments left to right, in storage order until
// OrderDirections puts them in the order they are seen.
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

// The line in the order it is seen, left to right: each text fragment cut
// where its level of the Unicode bidirectional algorithm changes, the pieces
// put in visual order by that algorithm's reordering and marked right to left
// at odd levels, so that a painter drawing them one after another, each in
// its own direction, shows the line as its reader expects. A picture is one
// piece at the level of the code it covers. The line's units lie between its
// first and last fragment, as wrap makes lines.
TextLine OrderDirections(const String& text, const TextLine& line, const TextBidi& bidi);

// The line as OrderDirections puts it when every unit is at level 0, as an
// ASCII text without isolates is: in storage order, each text fragment cut
// at the line's end, none right to left, without the analysis.
TextLine LeftToRightLine(const String& text, const TextLine& line);
