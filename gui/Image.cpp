/*
 * Wraps a Picture for drawing and offers loading, cropping, scaling and saving on top of it. There
 * are two ways in: load and fromBytes pass the picture through whiteMasked for display, while
 * loadDib and the file functions work on the plain picture. The file functions read a source,
 * shrink it if needed and write a target, returning 0 on success; loadScaledCached uses such a
 * target as a cache. Failures travel as a null pointer or a nonzero code, so each step tests the
 * one before.
 */
#include "gui/Image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "foundation/Files.h"
#include "platform/gui/Picture.h"

namespace {

// Atomic, so the function may be set on one thread and used on another.
std::atomic<HttpGetFunction> httpGet{nullptr};

std::string pathOf(const String& path) {
    return path.toUtf8Bytes();
}

// Null passes through, so a picture that failed to load becomes a null Image and not an Image
// without a picture.
std::unique_ptr<Image> wrap(std::unique_ptr<Picture> picture) {
    return picture != nullptr ? std::make_unique<Image>(std::move(picture)) : nullptr;
}

std::unique_ptr<Image> displayOf(std::unique_ptr<Picture> picture) {
    return picture != nullptr ? wrap(picture->whiteMasked()) : nullptr;
}

// Only these two values may be cast to a Picture::Format; for others out is left unset and the
// caller must stop.
bool formatOf(int format, Picture::Format* out) {
    if (format == Image::FormatPng || format == Image::FormatJpeg) {
        *out = static_cast<Picture::Format>(format);
        return true;
    }
    return false;
}

// The size of a width by height picture scaled to fit maxWidth by maxHeight.
// A long thin picture keeps its short side at one pixel rather than none.
void fitSize(int width, int height, int maxWidth, int maxHeight, int* outWidth, int* outHeight) {
    // The smaller ratio makes both sides fit: 400 by 100 into 100 by 100 gives 0.25 and so 100 by
    // 25. A 1000 by 2 picture would get height 0 and is kept at 1. Width and height must be
    // positive, which the caller checks.
    float ratio = std::min(static_cast<float>(maxWidth) / static_cast<float>(width),
                           static_cast<float>(maxHeight) / static_cast<float>(height));
    *outWidth = std::max(1, static_cast<int>(static_cast<float>(width) * ratio));
    *outHeight = std::max(1, static_cast<int>(static_cast<float>(height) * ratio));
}

int saveTiledScaled(const Image& strip, const String& target, int tile, int format) {
    int width = strip.width();
    int height = strip.height();
    bool across = width >= height;
    // The strip is a row or column of square tiles whose side is its short side: 64 by 16 holds 4
    // tiles and, with tile 8, becomes 32 by 8. A rest shorter than a tile is left out. The side is
    // a divisor, so the strip must not be empty.
    int side = std::min(width, height);
    int count = (across ? width : height) / side;
    auto out = across ? Image::blankDib(count * tile, tile) : Image::blankDib(tile, count * tile);
    if (out == nullptr) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        int x = across ? i * side : 0;
        int y = across ? 0 : i * side;
        // Each tile is cut out and scaled alone, so that pixels of its neighbour do not blend in
        // at the edges.
        auto square = Image::copyDib(&strip, x, y, side, side);
        if (square == nullptr) {
            return -1;
        }
        auto scaled = wrap(square->picture()->scaled(tile, tile));
        if (scaled == nullptr) {
            return -1;
        }
        Image::blit(*scaled, 0, 0, tile, tile, *out, across ? i * tile : 0, across ? 0 : i * tile);
    }
    return Image::save(out.get(), target, format);
}

}  // namespace

Image::Image(std::unique_ptr<Picture> picture) : picture_(std::move(picture)) {}

Image::~Image() = default;

int Image::width() const {
    return picture_ != nullptr ? picture_->width() : 0;
}

int Image::height() const {
    return picture_ != nullptr ? picture_->height() : 0;
}

std::unique_ptr<Image> Image::load(const String& path) {
    return displayOf(Picture::load(pathOf(path)));
}

std::unique_ptr<Image> Image::loadDib(const String& path) {
    return wrap(Picture::load(pathOf(path)));
}

std::unique_ptr<Image> Image::fromBytes(const uint8_t* bytes, int offset, int length) {
    // The size of the buffer is not known here: the caller must make sure that offset + length
    // stays within it.
    if (bytes == nullptr || offset < 0 || length <= 0) {
        return nullptr;
    }
    return displayOf(Picture::decode(bytes + offset, static_cast<size_t>(length), nullptr,
                                     Picture::Source::Peer));
}

std::unique_ptr<Image> Image::subImage(const Image* image, int x, int y, int width, int height) {
    if (image == nullptr || image->picture_ == nullptr) {
        return nullptr;
    }
    return wrap(image->picture_->crop(x, y, width, height));
}

std::unique_ptr<Image> Image::copyDib(const Image* image, int x, int y, int width, int height) {
    return subImage(image, x, y, width, height);
}

std::unique_ptr<Image> Image::blankDib(int width, int height) {
    return wrap(Picture::blank(width, height, 0xFFFFFF));
}

int Image::blit(const Image& source, int x, int y, int width, int height, Image& target, int tx,
                int ty) {
    // The result is 0 even when a picture is missing and nothing was drawn.
    if (source.picture_ != nullptr && target.picture_ != nullptr) {
        target.picture_->blit(*source.picture_, x, y, width, height, tx, ty);
    }
    return 0;
}

std::unique_ptr<Image> Image::cropCentre(const Image* image, int width, int height) {
    if (image == nullptr) {
        return nullptr;
    }
    // A side longer than asked loses the same amount at both ends: 100 cut to 60 starts at 20. A
    // shorter side is kept whole, so the result can be smaller than asked.
    int x = image->width() > width ? (image->width() - width) / 2 : 0;
    int y = image->height() > height ? (image->height() - height) / 2 : 0;
    return subImage(image, x, y, std::min(width, image->width()),
                    std::min(height, image->height()));
}

int Image::save(const Image* image, const String& path, int format) {
    Picture::Format chosen;
    if (image == nullptr || image->picture_ == nullptr || !formatOf(format, &chosen)) {
        return -1;
    }
    std::string error;
    if (!image->picture_->save(pathOf(path), chosen, &error)) {
        std::fprintf(stderr, "Image::save() %s\n", error.c_str());
        return -1;
    }
    return 0;
}

int Image::scaleFileToFit(const String& source, const String& target, int maxWidth, int maxHeight,
                          int format, Picture::Source from) {
    Picture::Format chosen;
    if (!formatOf(format, &chosen) || maxWidth <= 0 || maxHeight <= 0) {
        return -1;
    }
    auto picture = Picture::load(pathOf(source), nullptr, from);
    if (picture == nullptr || picture->width() <= 0 || picture->height() <= 0) {
        return -1;
    }
    int width = 0;
    int height = 0;
    fitSize(picture->width(), picture->height(), maxWidth, maxHeight, &width, &height);
    // Pictures are never enlarged. An 80 by 60 source in a 100 by 100 box would grow to 100 by 75,
    // so the file is copied as it is and keeps its own format, whatever format was asked for.
    if (width >= picture->width() && height >= picture->height()) {
        return FileCopy(source, target);
    }
    auto scaled = picture->scaled(width, height);
    return scaled != nullptr && scaled->save(pathOf(target), chosen) ? 0 : -1;
}

int Image::scaleFile(const String& source, const String& target, int maxWidth, int maxHeight,
                     bool tiled, int format, Picture::Source from) {
    int size = FileSize(source);
    // The negative size is passed on as the error code.
    if (size < 0) {
        return size;
    }
    if (!tiled) {
        return scaleFileToFit(source, target, maxWidth, maxHeight, format, from);
    }
    auto strip = wrap(Picture::load(pathOf(source), nullptr, from));
    if (strip == nullptr || strip->width() <= 0 || strip->height() <= 0) {
        return -1;
    }
    int side = std::min(strip->width(), strip->height());
    // A strip is only ever made smaller; otherwise, or when a limit is not positive, it is saved
    // at its own size in the format asked for.
    if (maxWidth > 0 && maxHeight > 0 && std::min(maxWidth, maxHeight) < side) {
        return saveTiledScaled(*strip, target, std::min(maxWidth, maxHeight), format);
    }
    return save(strip.get(), target, format);
}

int Image::thumbnailFile(const String& source, const String& target, int width, int height,
                         int format) {
    auto picture = Picture::load(pathOf(source));
    if (picture == nullptr || picture->width() <= 0 || picture->height() <= 0) {
        return -1;
    }
    int sourceWidth = picture->width();
    int sourceHeight = picture->height();
    // Frees the decoded picture before scaleFile loads the source a second time, so that two
    // full-size copies are not held at once.
    picture.reset();
    if (width >= sourceWidth && height >= sourceHeight) {
        return FileCopy(source, target);
    }
    // The box is widened by the ratio of long to short side, so that the short side still fills a
    // square thumbnail. A 200 by 100 source for 50 by 50 gets a 100 by 100 box, is scaled to 100
    // by 50, and loses 25 pixels at each end in the crop.
    double ratio = static_cast<double>(std::max(sourceWidth, sourceHeight)) /
                   std::min(sourceWidth, sourceHeight);
    int boxWidth = static_cast<int>(std::ceil(width * ratio));
    int boxHeight = static_cast<int>(std::ceil(height * ratio));
    // The target holds the uncropped picture for now; the last save writes the crop over it.
    int scaled = scaleFile(source, target, boxWidth, boxHeight, false, format);
    if (scaled != 0) {
        return scaled;
    }
    // A working image, so that white areas of the photo stay white in the file.
    auto box = loadDib(target);
    auto crop = cropCentre(box.get(), width, height);
    return crop != nullptr ? save(crop.get(), target, format) : -1;
}

std::unique_ptr<Image> Image::loadScaledCached(const String& source, const String& target, int size,
                                               bool tiled, int format) {
    // Any answer but 1 tries the cached file first. A target that is missing or does not load
    // gives null and falls through to being made again.
    if (FileIsNewer(source, target) != 1) {
        if (auto cached = load(target)) {
            return cached;
        }
    }
    if (scaleFile(source, target, size, size, tiled, format) == 0) {
        return load(target);
    }
    return nullptr;
}

void SetHttpGetFunction(HttpGetFunction get) {
    httpGet = get;
}

std::unique_ptr<Image> HttpGetImage(const String& url) {
    // Read once into a local, so the function tested is also the one called if another thread sets
    // a new one meanwhile.
    HttpGetFunction get = httpGet.load();
    if (get == nullptr) {
        std::fprintf(stderr, "HttpGetImage() no HTTP client\n");
        return nullptr;
    }
    String response = get(url);
    if (response.isEmpty()) {
        return nullptr;
    }
    // The local string keeps the bytes alive while fromBytes decodes them.
    std::string bytes = response.bytes();
    return Image::fromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), 0,
                            static_cast<int>(bytes.size()));
}
