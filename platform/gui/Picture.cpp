#include "platform/gui/Picture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

void setError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

uint32_t littleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t littleEndian16(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}

enum class Kind { None, Png, Jpeg, Gif, Bmp };

// What a header tells about how the file's bytes hold its pixels.
struct Layout {
    Kind kind = Kind::None;
    uint64_t dataBytes = 0;  // the bytes that can hold pixels
    uint32_t bmpDepth = 0;
    bool bmpRunLength = false;
};

const char* loaderOf(Kind kind) {
    switch (kind) {
        case Kind::Png:
            return "png";
        case Kind::Jpeg:
            return "jpeg";
        case Kind::Gif:
            return "gif";
        case Kind::Bmp:
            return "bmp";
        case Kind::None:
            break;
    }
    return nullptr;
}

// The BMP decoder sizes its buffers from the file's own fields before it
// looks at the picture's size (the header from the pixel offset, the palette
// from the colour count), so a few bytes could make it take gigabytes: the
// offsets must lie inside the file, the info header must be a known kind, and
// the depth and colour count must be ones a real picture has.
bool readBmpLayout(const unsigned char* bytes, size_t size, Layout* layout) {
    if (size < 30) {
        return false;
    }
    const uint32_t pixelsAt = littleEndian32(bytes + 10);
    const uint32_t infoSize = littleEndian32(bytes + 14);
    const bool knownInfo = infoSize == 12 || infoSize == 16 || infoSize == 40 || infoSize == 52 ||
                           infoSize == 56 || infoSize == 64 || infoSize == 108 || infoSize == 124;
    if (!knownInfo || 14 + infoSize > size || pixelsAt < 14 + infoSize || pixelsAt > size) {
        return false;
    }
    const int fieldsAt = infoSize == 12 ? 22 : 26;
    const uint16_t planes = littleEndian16(bytes + fieldsAt);
    const uint16_t depth = littleEndian16(bytes + fieldsAt + 2);
    if (planes != 1 ||
        (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
        return false;
    }
    const uint32_t colours = infoSize >= 40 ? littleEndian32(bytes + 46) : 0;
    if (colours > 256 || (depth <= 8 && colours > (1u << depth))) {
        return false;
    }
    const uint32_t compression = infoSize >= 40 ? littleEndian32(bytes + 30) : 0;
    layout->dataBytes = size - pixelsAt;
    layout->bmpDepth = depth;
    layout->bmpRunLength = compression == 1 || compression == 2;
    return true;
}

// The bytes' format, by their signature; only the four formats the program
// uses are handed to a decoder.
Layout layoutOf(const unsigned char* bytes, size_t size) {
    auto starts = [&](const char* magic, size_t length) {
        return size >= length && std::memcmp(bytes, magic, length) == 0;
    };
    Layout layout;
    layout.dataBytes = size;
    if (starts("\x89PNG\r\n\x1a\n", 8)) {
        layout.kind = Kind::Png;
    } else if (starts("\xFF\xD8\xFF", 3)) {
        layout.kind = Kind::Jpeg;
    } else if (starts("GIF87a", 6) || starts("GIF89a", 6)) {
        layout.kind = Kind::Gif;
    } else if (starts("BM", 2) && readBmpLayout(bytes, size, &layout)) {
        layout.kind = Kind::Bmp;
    }
    return layout;
}

// Whether width x height pixels can come from the layout's bytes, coded as
// densely as the format allows. Every decoder takes the header's word for the
// size, allocates the whole picture and fills what the bytes do not give, so
// a header of a few bytes would otherwise cost hundreds of megabytes.
// width x height must be within OwnMaxPixels, so that nothing overflows.
bool canHold(const Layout& layout, uint64_t width, uint64_t height) {
    const uint64_t bytes = layout.dataBytes;
    switch (layout.kind) {
        case Kind::Bmp:
            if (layout.bmpRunLength) {
                // A run of at most 255 pixels in two bytes.
                return height * ((width + 254) / 255) * 2 <= bytes;
            }
            // Every row stored whole and padded to four bytes; some writers leave
            // out the last row's padding.
            return (height - 1) * ((width * layout.bmpDepth + 31) / 32 * 4) +
                       (width * layout.bmpDepth + 7) / 8 <=
                   bytes;
        case Kind::Png:
            // Rows of a bit a pixel at least after a filter byte, deflated at most 1032 to 1.
            return height * (1 + (width + 7) / 8) <= 1032 * bytes;
        case Kind::Jpeg:
            // The most finely sampled component has an 8x8 block for every 256
            // pixels at least (sampled down by 4 at most the other way), and a
            // block takes a bit at least.
            return width * height <= 256 * 8 * bytes;
        case Kind::Gif:
            // An LZW code of b bits names a table entry below 2^b, which stands
            // for fewer pixels than that: at most 4093 pixels for 12 bits.
            return width * height * 12 <= 4093 * 8 * bytes;
        case Kind::None:
            break;
    }
    return false;
}

constexpr size_t Chunk = 64 * 1024;

struct Decoding {
    int width;  // the size to decode to; 0 for the picture's own
    int height;
    Layout layout;
    int64_t maxPixels;
    std::string refusal;  // why the header's size was refused; empty when it was not
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* decoding = static_cast<Decoding*>(data);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) {
        decoding->refusal = "picture of " + size + " pixels";
    } else if (int64_t(width) * height > decoding->maxPixels) {
        decoding->refusal = "picture too large: " + size + " pixels";
    } else if (!canHold(decoding->layout, width, height)) {
        decoding->refusal = "header claims " + size + " pixels, more than " +
                            std::to_string(decoding->layout.dataBytes) + " bytes can hold";
    } else if (decoding->width > 0 && decoding->height > 0) {
        gdk_pixbuf_loader_set_size(loader, decoding->width, decoding->height);
    }
    if (!decoding->refusal.empty()) {
        // A zero size tells the decoder to stop without allocating the picture.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

bool readFile(const std::string& path, std::vector<unsigned char>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

Picture::Picture(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {}

Picture::~Picture() {
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
    }
    g_object_unref(pixbuf_);
}

std::unique_ptr<Picture> Picture::load(const std::string& path, std::string* error, Source source) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, &bytes)) {
        setError(error, "Picture::load() cannot read " + path);
        return nullptr;
    }
    return decodeAtSize(bytes.data(), bytes.size(), 0, 0, error, source);
}

std::unique_ptr<Picture> Picture::loadAtSize(const std::string& path, int width, int height,
                                             std::string* error) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, &bytes)) {
        setError(error, "Picture::load() cannot read " + path);
        return nullptr;
    }
    return decodeAtSize(bytes.data(), bytes.size(), width, height, error, Source::Own);
}

std::unique_ptr<Picture> Picture::decode(const void* bytes, size_t size, std::string* error,
                                         Source source) {
    return decodeAtSize(bytes, size, 0, 0, error, source);
}

std::unique_ptr<Picture> Picture::decodeAtSize(const void* bytes, size_t size, int width,
                                               int height, std::string* error, Source source) {
    auto* data = static_cast<const unsigned char*>(bytes);
    Decoding decoding{width,
                      height,
                      layoutOf(data, size),
                      source == Source::Peer ? PeerMaxPixels : OwnMaxPixels,
                      {}};
    const char* loaderName = loaderOf(decoding.layout.kind);
    if (loaderName == nullptr) {
        setError(error, "Picture::decode() not a PNG, JPEG, GIF or BMP picture");
        return nullptr;
    }
    GError* failure = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName, &failure);
    if (loader == nullptr) {
        setError(error, std::string("Picture::decode() no decoder: ") + failure->message);
        g_error_free(failure);
        return nullptr;
    }
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &decoding);
    // In pieces, so that a picture refused by its header is not decoded at all.
    bool written = true;
    for (size_t at = 0; written && decoding.refusal.empty() && at < size; at += Chunk) {
        written = gdk_pixbuf_loader_write(loader, data + at, std::min(Chunk, size - at),
                                          &failure) != FALSE;
    }
    bool closed = gdk_pixbuf_loader_close(loader, written ? &failure : nullptr) != FALSE;
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf == nullptr || !decoding.refusal.empty()) {
        setError(error, "Picture::decode() " + (!decoding.refusal.empty() ? decoding.refusal
                                                : failure != nullptr      ? failure->message
                                                                          : "no picture"));
        if (failure != nullptr) {
            g_error_free(failure);
        }
        g_object_unref(loader);
        return nullptr;
    }
    // Every Picture holds 8-bit RGBA, so that pixel access, blits and saving
    // see one layout; a decoded picture in that layout already is kept as it is.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) && gdk_pixbuf_get_n_channels(pixbuf) == 4 &&
                              gdk_pixbuf_get_bits_per_sample(pixbuf) == 8
                          ? GDK_PIXBUF(g_object_ref(pixbuf))
                          : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    g_object_unref(loader);
    if (rgba == nullptr) {
        setError(error, "Picture::decode() out of memory");
        return nullptr;
    }
    return std::unique_ptr<Picture>(new Picture(rgba));
}

std::unique_ptr<Picture> Picture::blank(int width, int height, uint32_t rgb) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (pixbuf == nullptr) {
        return nullptr;
    }
    gdk_pixbuf_fill(pixbuf, ((rgb & 0xFFFFFF) << 8) | 0xFF);
    return std::unique_ptr<Picture>(new Picture(pixbuf));
}

int Picture::width() const {
    return gdk_pixbuf_get_width(pixbuf_);
}

int Picture::height() const {
    return gdk_pixbuf_get_height(pixbuf_);
}

uint32_t Picture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
        return 0;
    }
    const guint8* p =
        gdk_pixbuf_read_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) + x * 4;
    return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

std::unique_ptr<Picture> Picture::scaled(int width, int height) const {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_scale_simple(pixbuf_, width, height, GDK_INTERP_BILINEAR);
    return pixbuf != nullptr ? std::unique_ptr<Picture>(new Picture(pixbuf)) : nullptr;
}

std::unique_ptr<Picture> Picture::crop(int x, int y, int width, int height) const {
    int left = std::max(0, x);
    int top = std::max(0, y);
    int right = std::min(this->width(), x + std::max(0, width));
    int bottom = std::min(this->height(), y + std::max(0, height));
    if (right <= left || bottom <= top) {
        return nullptr;
    }
    GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(pixbuf_, left, top, right - left, bottom - top);
    GdkPixbuf* copy = gdk_pixbuf_copy(part);
    g_object_unref(part);
    return copy != nullptr ? std::unique_ptr<Picture>(new Picture(copy)) : nullptr;
}

void Picture::blit(const Picture& source, int x, int y, int width, int height, int toX, int toY) {
    // Cut the rectangle to the source, then to the target, moving both corners together.
    int left = std::max({x, 0, x - toX});
    int top = std::max({y, 0, y - toY});
    int right = std::min({x + width, source.width(), x + this->width() - toX});
    int bottom = std::min({y + height, source.height(), y + this->height() - toY});
    if (right <= left || bottom <= top) {
        return;
    }
    gdk_pixbuf_copy_area(source.pixbuf_, left, top, right - left, bottom - top, pixbuf_,
                         toX + (left - x), toY + (top - y));
    changed();
}

std::unique_ptr<Picture> Picture::overWhite() const {
    auto out = blank(width(), height(), 0xFFFFFF);
    if (out != nullptr) {
        gdk_pixbuf_composite(pixbuf_, out->pixbuf_, 0, 0, width(), height(), 0, 0, 1, 1,
                             GDK_INTERP_NEAREST, 255);
    }
    return out;
}

std::unique_ptr<Picture> Picture::whiteMasked() const {
    auto out = overWhite();
    if (out == nullptr) {
        return nullptr;
    }
    guint8* pixels = gdk_pixbuf_get_pixels(out->pixbuf_);
    int stride = gdk_pixbuf_get_rowstride(out->pixbuf_);
    for (int y = 0; y < out->height(); ++y) {
        guint8* p = pixels + y * stride;
        for (int x = 0; x < out->width(); ++x, p += 4) {
            p[3] = p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF ? 0 : 0xFF;
        }
    }
    return out;
}

bool Picture::save(const std::string& path, Format format, std::string* error) const {
    GError* failure = nullptr;
    gboolean saved;
    if (format == Format::Png) {
        saved = gdk_pixbuf_save(pixbuf_, path.c_str(), "png", &failure, nullptr);
    } else {
        auto flat = overWhite();
        if (flat == nullptr) {
            setError(error, "Picture::save() out of memory");
            return false;
        }
        GdkPixbuf* rgb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width(), height());
        if (rgb == nullptr) {
            setError(error, "Picture::save() out of memory");
            return false;
        }
        // Dropping the (now opaque) alpha: a copy into an RGB pixbuf of the same size.
        gdk_pixbuf_composite(flat->pixbuf_, rgb, 0, 0, width(), height(), 0, 0, 1, 1,
                             GDK_INTERP_NEAREST, 255);
        saved = gdk_pixbuf_save(rgb, path.c_str(), "jpeg", &failure, nullptr);
        g_object_unref(rgb);
    }
    if (!saved) {
        setError(error, std::string("Picture::save() ") +
                            (failure != nullptr ? failure->message : "failed"));
        if (failure != nullptr) {
            g_error_free(failure);
        }
        return false;
    }
    return true;
}

cairo_surface_t* Picture::surface() const {
    if (surface_ != nullptr) {
        return surface_;
    }
    int w = width();
    int h = height();
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(surface_);
    unsigned char* target = cairo_image_surface_get_data(surface_);
    int targetStride = cairo_image_surface_get_stride(surface_);
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf_);
    int sourceStride = gdk_pixbuf_get_rowstride(pixbuf_);
    for (int y = 0; y < h; ++y) {
        const guint8* s = source + y * sourceStride;
        auto* t = reinterpret_cast<uint32_t*>(target + y * targetStride);
        for (int x = 0; x < w; ++x, s += 4) {
            uint32_t a = s[3];
            auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            t[x] = (a << 24) | (premultiply(s[0]) << 16) | (premultiply(s[1]) << 8) |
                   premultiply(s[2]);
        }
    }
    cairo_surface_mark_dirty(surface_);
    return surface_;
}

void Picture::changed() {
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
    }
}
