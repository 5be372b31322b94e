#pragma once

#include "foundation/String.h"

class Image;

// The smiley set as rich text needs it: where the next smiley code is and
// the picture of a smiley. The application's smiley table implements it.
class SmileySource {
  public:
    virtual ~SmileySource() = default;
    // The position of the earliest smiley code in text (the longer code when
    // two start there), with its picture index and the code; -1 for none.
    virtual int findSmile(const String& text, int& pictureIndex, String& code) = 0;
    // The picture of a smiley; null for an index outside the set. Not owned.
    virtual Image* getSmileImage(int pictureIndex) = 0;
};
