/*
 * Builds the table of interface icons and hands them out by id. LoadImages reads single pictures
 * and strips; the strips go through cut, which copies tiles into the slots named by an id list.
 * The status strip is loaded twice, at a small and a large size, with a different id list for
 * each. GetImage triggers the load when there is no table, so the status sizes take effect at the
 * next load.
 */
#include "gui/ImageTable.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "gui/Font.h"
#include "gui/Image.h"

namespace {

// Lies outside the valid ids, so it cannot be mistaken for slot 0.
constexpr int None = -1;

// A picture file cut into equal tiles. tiles == 0: square tiles as wide as
// the short side; otherwise that many tiles share the long side. ids[k] is
// the image id of tile k (None: not kept).
struct Strip {
    const char* file;
    bool vertical;
    int tiles;
    std::vector<int> ids;
};

struct Whole {
    int id;
    const char* file;
};

using Table = std::array<std::unique_ptr<Image>, ImageTableSize>;

// Null means not loaded, which GetImage checks. The table owns its pictures, so pointers from
// GetImage dangle after UnloadImages or another LoadImages.
std::unique_ptr<Table> images;  // UI thread
int smallStatus = 0;
int largeStatus = 0;

std::vector<int> run(int first, int count) {
    std::vector<int> ids(count);
    for (int i = 0; i < count; ++i) {
        ids[i] = first + i;
    }
    return ids;
}

// The two states of a key are neighbouring tiles: tiles 0 and 1 become ids 183 and 197, tiles 22
// and 23 become 194 and 208.
std::vector<int> dtmfIds() {
    std::vector<int> ids(24);
    for (int j = 0; j < 12; ++j) {
        ids[2 * j] = 183 + j;      // the key
        ids[2 * j + 1] = 197 + j;  // the key pressed
    }
    return ids;
}

// Tiles 1-55 of status.png; tile 0 is never used. One row per size.
std::vector<int> statusIds(bool large) {
    struct Range {
        int tile;
        int count;
        int small;
        int large;
    };
    // Together these cover tiles 1 to 37. Tile 10 is one past the start of {9, 19, 120, 74}, so it
    // becomes 121 small or 75 large.
    static const Range ranges[] = {
        {1, 4, 116, 70}, {5, 4, 157, 111}, {9, 19, 120, 74}, {28, 6, 145, 99}, {34, 4, 153, 107}};
    // Tiles 38 to 55 in order, as {small, large}: tile 38 is 164 or 20, tile 55 is 161 or 5.
    static const int singles[][2] = {{164, 20}, {168, 18}, {167, 22}, {163, 19}, {174, 62},
                                     {166, 25}, {171, 38}, {172, 31}, {173, 26}, {181, 180},
                                     {169, 23}, {170, 68}, {165, 21}, {175, 63}, {176, 64},
                                     {177, 65}, {162, 4},  {161, 5}};
    std::vector<int> ids(56, None);
    for (const Range& range : ranges) {
        for (int i = 0; i < range.count; ++i) {
            ids[range.tile + i] = (large ? range.large : range.small) + i;
        }
    }
    for (int i = 0; i < 18; ++i) {
        ids[38 + i] = singles[i][large ? 1 : 0];
    }
    return ids;
}

void loadWhole(Table& slots, const Whole& whole) {
    slots[whole.id] = Image::load(ImagesFolder() + whole.file);
}

// Stops at the end of ids or at the last tile that fits whole. A vertical strip 16 wide and 50
// high with tiles == 0 has a step of 16, so tiles start at 0, 16 and 32 and the last 2 rows go
// unused.
void cut(Table& slots, const Image& picture, bool vertical, int tiles,
         const std::vector<int>& ids) {
    int along = vertical ? picture.height() : picture.width();
    int across = vertical ? picture.width() : picture.height();
    int step = tiles == 0 ? across : along / tiles;
    // The division above rounds down to 0 when the strip has fewer pixels than tiles.
    if (step <= 0) {
        return;
    }
    for (int k = 0; k < static_cast<int>(ids.size()) && (k + 1) * step <= along; ++k) {
        if (ids[k] == None) {
            continue;
        }
        slots[ids[k]] = vertical ? Image::subImage(&picture, 0, k * step, across, step)
                                 : Image::subImage(&picture, k * step, 0, step, across);
    }
}

void loadStrip(Table& slots, const Strip& strip) {
    if (auto picture = Image::load(ImagesFolder() + strip.file)) {
        cut(slots, *picture, strip.vertical, strip.tiles, strip.ids);
    }
}

void loadStatus(Table& slots, int size, bool large) {
    if (size <= 0) {
        return;
    }
    auto picture = Image::loadScaledCached(ImagesFolder() + "status.png",
                                           ImageCacheFolder() + StatusCacheName(size), size, true,
                                           Image::FormatPng);
    if (picture) {
        // cut takes the tile side from the picture's width, not from size, so it still works if
        // the two differ.
        cut(slots, *picture, true, 0, statusIds(large));
    }
}

}  // namespace

// Zero or a negative size brings back the default that follows the font.
void SetStatusIconSizes(int small, int large) {
    AssertGuiThread();
    smallStatus = small;
    largeStatus = large;
}

int StatusIconSmall() {
    return smallStatus > 0 ? smallStatus : std::max(16, Font(Font::SizeSmall).height());
}

// Has no floor of 16: a small font 14 high gives 16 for small and 28 for large.
int StatusIconLarge() {
    return largeStatus > 0 ? largeStatus : 2 * Font(Font::SizeSmall).height();
}

String StatusCacheName(int size) {
    return String("status-") + size + "x" + size + ".png";
}

void LoadImages() {
    AssertGuiThread();
    // Filled apart from the current table, which stays in place until the move at the end frees
    // its pictures.
    auto slots = std::make_unique<Table>();
    for (const Whole& whole :
         {Whole{223, "video_big.png"}, Whole{222, "video_small.png"}, Whole{182, "plus.png"},
          Whole{195, "icon-info.png"}, Whole{196, "icon-dtmf.png"}, Whole{34, "search.png"}}) {
        loadWhole(*slots, whole);
    }
    const Strip first[] = {
        {"rows.png", false, 0, {29, 28, 27}},
        {"hotkeys.png", false, 0, run(6, 12)},
        {"dtmf.png", false, 24, dtmfIds()},
        {"calling.png", true, 0, run(40, 4)},
        {"rockets.png", true, 0, {49, 50, 51, 52, 55}},
        {"balloons.png", true, 0, {30, 45, 44}},
    };
    for (const Strip& strip : first) {
        loadStrip(*slots, strip);
    }
    loadStatus(*slots, StatusIconSmall(), false);
    for (const Whole& whole : {Whole{214, "red_star.png"}, Whole{215, "yellow_star.png"},
                               Whole{216, "red_star_small.png"},
                               Whole{217, "yellow_star_small.png"}, Whole{33, "keyboard.png"}}) {
        loadWhole(*slots, whole);
    }
    // None skips the fifth tile of misc.png, so 66 is cut from the sixth.
    const Strip second[] = {
        {"file-types.png", true, 0, {211, 212, 213}},
        {"misc.png", true, 0, {0, 1, 2, 3, None, 66, 67, 32, 37, 36}},
    };
    for (const Strip& strip : second) {
        loadStrip(*slots, strip);
    }
    loadStatus(*slots, StatusIconLarge(), true);
    images = std::move(slots);
}

void UnloadImages() {
    AssertGuiThread();
    images.reset();
}

Image* GetImage(int id) {
    AssertGuiThread();
    // Runs before the range check, so an invalid id loads the table too. Once a table exists, its
    // empty slots are not tried again until the next load.
    if (!images) {
        LoadImages();
    }
    if (id < 0 || id >= ImageTableSize) {
        return nullptr;
    }
    return (*images)[id].get();
}
