#pragma once

#include <vector>

#include "gui/TextRun.h"

class SmileySource;

// Turn one run of plain text into styled runs; the run given is not changed.

// Bold (*word*) and italic (_word_) emphasis; tabs become four spaces.
std::vector<TextRun> ParseMarkup(const TextRun& run);
// Alternating plain stretches and link words: words starting with http://,
// https:// or www., or holding @conference. (in any case); a link word keeps
// its trailing separator.
std::vector<TextRun> FindLinks(const TextRun& run);
// Smiley codes as picture runs, at most 20 per run; later codes stay text.
std::vector<TextRun> SplitSmileys(const TextRun& run, SmileySource& smileys);
// One emphasis pass: delimiter '*' adds bold, '_' italic.
std::vector<TextRun> SplitEmphasis(const TextRun& run, char16_t delimiter);
