#pragma once

#include <map>
#include <memory>
#include <vector>

#include "foundation/String.h"
#include "gui/Image.h"
#include "gui/SmileySource.h"

// The smileys that chat text turns into pictures: "smiles.txt" lists each
// icon's text codes (TAB between them, the first one the code the picker
// inserts), optionally after a first line giving the icon size, and
// "smiles.png" holds the icons as square tiles, row by row. Loaded once and
// never changed. It is the smiley source the toolkit's chat text uses.
// GUI thread only.
class SmileySet : public SmileySource {
  public:
    // Reads folder + "smiles.txt" and folder + "smiles.png"; a missing or
    // unusable file leaves the set empty.
    void load(const String& folder);
    // The same from the non-empty lines of smiles.txt and a decoded picture.
    void build(std::vector<String> lines, const Image* picture);

    String code(int index) const;
    Image* image(int index) const;
    int size() const { return size_; }
    int count() const { return static_cast<int>(tiles_.size()); }
    // The position of the earliest code in text, the longest one where several
    // start there; -1 when none. index and code name the match (-1, "").
    int find(const String& text, int& index, String& code) const;

    // SmileySource.
    int findSmile(const String& text, int& pictureIndex, String& code) override {
        return find(text, pictureIndex, code);
    }
    Image* getSmileImage(int pictureIndex) override { return image(pictureIndex); }

  private:
    int size_ = 0;
    std::vector<std::unique_ptr<Image>> tiles_;
    std::map<String, int> codes_;
    std::map<int, String> mainCodes_;
};

// The tile edge for a picture of width by height without a size line: the
// largest divisor of both, from min(10, shorter side) up, whose grid still
// has a tile for each of lines icons; 0 when none has.
int SmileTileSize(int width, int height, int lines);

// The process-wide set over the delivered smileys folder, loaded by the
// first of these calls.
SmileySet& TheSmileySet();
// The process-wide set as the toolkit's smiley source: the set is read at the
// source's first use, not when the source is handed to the toolkit at start.
SmileySource& TheSmileySource();
void LoadSmiles();
String GetSmileCode(int index);
Image* GetSmileImage(int index);
int GetSmileSize();
int GetSmileCount();
int FindSmile(const String& text, int& index, String& code);
