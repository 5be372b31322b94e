#pragma once

#include <functional>

#include "foundation/String.h"
#include "gui/Font.h"

// Fitting text into a width by a search over its length: a run of whole
// characters is grown by doubling until it no longer fits, then halved back
// to the longest that does. A text of any length costs a number of measures
// that grows with the logarithm of what fits, each of at most about twice
// what fits, never a measure per character of the whole text. Widths come
// from the measure in use (TextMetrics). UI thread only.

// The end of the longest run [from, end) of text that fits accepts, ending
// where isBoundary says a character starts (end is always one); from when
// not even the first character fits. fits must hold for every end below
// one it holds for. Every end tried is a boundary after from.
int FittingEnd(int from, int end, const std::function<bool(int)>& isBoundary,
               const std::function<bool(int)>& fits);

// Whether the whole text is at most room pixels wide.
bool TextFits(const Font& font, const String& text, int room);

// The text cut to fit room pixels, ending in an ellipsis where it was cut
// (its blanks at the cut trimmed), never inside a character as a reader
// sees it; the ellipsis alone when nothing else fits, the text itself when
// room is 0 or less.
String FittedText(const String& text, const Font& font, int room);
// The same cut for any measure: the longest beginning that, with its
// ellipsis, fits says it fits; for a text that does not fit whole.
String FittedTextBy(const String& text, const std::function<bool(const String&)>& fits);
