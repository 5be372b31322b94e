/*
 * Cuts a picture into one tile per line of a code list and finds those codes in text. load reads
 * both files and hands them to build, which fills the tiles and the two code maps under one shared
 * icon index. A single set serves the process: TheSmileySet fills it on first use, LoadSmiles
 * replaces its content at each call, and the other free functions and LoadingSource go through
 * TheSmileySet. The set owns the images it returns, so a reload ends the life of pointers handed
 * out earlier.
 */
#include "data/SmileySet.h"

#include <algorithm>

#include "data/SettingsKeys.h"
#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "foundation/LineReader.h"
#include "foundation/StringUtil.h"

namespace {

SmileySet smileys;  // GUI thread
// Becomes true even when the load left the set empty, so missing files are not looked for again at
// each call.
bool smileysLoaded = false;

// The set behind TheSmileySource(), read at the first question.
class LoadingSource : public SmileySource {
  public:
    int findSmile(const String& text, int& pictureIndex, String& code) override {
        return TheSmileySet().find(text, pictureIndex, code);
    }
    Image* getSmileImage(int pictureIndex) override { return TheSmileySet().image(pictureIndex); }
};

}  // namespace

int SmileTileSize(int width, int height, int lines) {
    int shorter = std::min(width, height);
    int size = 0;
    // Tries edges upwards and keeps the last one that fits. For a 60 by 40 picture and 6 lines, 10
    // gives 24 tiles and 20 gives exactly 6; no larger edge divides both sides, so the result is
    // 20. A side of 0 skips the loop, which also keeps i from being a zero divisor.
    for (int i = std::min(10, shorter); i >= 1 && i <= shorter; ++i) {
        if (width % i != 0 || height % i != 0) {
            continue;
        }
        // The number of tiles only shrinks as the edge grows, so once it is too small no larger
        // edge can do.
        if (static_cast<int64_t>(width / i) * (height / i) < lines) {
            break;
        }
        size = i;
    }
    return size;
}

void SmileySet::load(const String& folder) {
    *this = SmileySet();
    std::vector<String> lines;
    LineReader reader(1024);
    if (reader.Open(folder + "smiles.txt") == 0) {
        String line;
        while (reader.ReadLine(line)) {
            if (!line.isEmpty()) {
                lines.push_back(line);
            }
        }
    }
    if (lines.empty()) {
        return;
    }
    std::unique_ptr<Image> picture = Image::load(folder + "smiles.png");
    build(std::move(lines), picture.get());
}

void SmileySet::build(std::vector<String> lines, const Image* picture) {
    *this = SmileySet();
    if (lines.empty() || picture == nullptr) {
        return;
    }
    int width = picture->width();
    int height = picture->height();
    int size = LeadingInteger(lines.front());
    // A size line is removed so that it does not become icon 0 and shift the others.
    if (size >= 1) {
        lines.erase(lines.begin());
    } else {
        size = SmileTileSize(width, height, static_cast<int>(lines.size()));
    }
    if (size < 1 || width / size < 1) {
        return;
    }
    size_ = size;
    int columns = width / size;
    for (const String& line : lines) {
        // The icon index is also the tile's place in the grid: with 5 columns of 20 pixels, icon 7
        // is cut at x 40, y 20. A line takes its tile even when it holds no usable code.
        int k = static_cast<int>(tiles_.size());
        tiles_.push_back(
            Image::subImage(picture, (k % columns) * size, (k / columns) * size, size, size));
        for (const String& piece : SplitString(line, "\t")) {
            String code = piece.trim();
            if (code.isEmpty()) {
                continue;
            }
            // A code repeated on a later line now names the later icon, while emplace keeps the
            // first code of each icon as its main one.
            codes_[code] = k;
            mainCodes_.emplace(k, code);
        }
    }
}

String SmileySet::code(int index) const {
    auto found = mainCodes_.find(index);
    return found == mainCodes_.end() ? String() : found->second;
}

Image* SmileySet::image(int index) const {
    return index >= 0 && index < count() ? tiles_[index].get() : nullptr;
}

int SmileySet::find(const String& text, int& index, String& code) const {
    index = -1;
    code = String();
    int best = -1;
    for (const auto& [candidate, icon] : codes_) {
        int p = text.indexOf(candidate);
        // When ":-" and ":-)" are both codes, the text "a:-)" has both at position 1 and the
        // longer ":-)" wins, whichever the map yields first.
        if (p != -1 &&
            (best == -1 || p < best || (p == best && candidate.length() > code.length()))) {
            best = p;
            code = candidate;
            index = icon;
        }
    }
    return best;
}

SmileySet& TheSmileySet() {
    if (!smileysLoaded) {
        LoadSmiles();
    }
    return smileys;
}

SmileySource& TheSmileySource() {
    static LoadingSource source;
    return source;
}

void LoadSmiles() {
    AssertGuiThread();
    smileys.load(SmilesFolder());
    smileysLoaded = true;
}

String GetSmileCode(int index) {
    AssertGuiThread();
    return TheSmileySet().code(index);
}
Image* GetSmileImage(int index) {
    AssertGuiThread();
    return TheSmileySet().image(index);
}
int GetSmileSize() {
    AssertGuiThread();
    return TheSmileySet().size();
}
int GetSmileCount() {
    AssertGuiThread();
    return TheSmileySet().count();
}
int FindSmile(const String& text, int& index, String& code) {
    AssertGuiThread();
    return TheSmileySet().find(text, index, code);
}
