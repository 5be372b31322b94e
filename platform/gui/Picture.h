#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct _GdkPixbuf;
struct _cairo_surface;

// A decoded picture: 8-bit RGBA pixels (opaque where the source had no
// transparency). Decoded from PNG, JPEG, GIF (first frame) or BMP files or
// bytes, scaled, cropped, combined and encoded as PNG or JPEG; a Painter
// draws it through its alpha. Anything but those four formats is refused.
class Picture {
  public:
    enum class Format { Png = 1, Jpeg = 2 };

    // Where the bytes come from. Any contact can send a picture (a vCard
    // photo, a download), and it is decoded where the contact chooses, so a
    // peer's picture may hold far fewer pixels than the program's own.
    enum class Source { Own, Peer };
    static constexpr int64_t OwnMaxPixels = int64_t(8192) * 8192;
    // A contact's photo is shown at 32 to 64 pixels and arrives inside one
    // stanza, which servers keep to a few hundred kilobytes: no real photo of
    // that size needs more than about 4 megapixels (16 MB decoded).
    static constexpr int64_t PeerMaxPixels = int64_t(2048) * 2048;

    // Null, with *error set when given, when the data cannot be decoded, when
    // its header claims more pixels than its bytes can hold, or more than the
    // source allows.
    static std::unique_ptr<Picture> load(const std::string& path, std::string* error = nullptr,
                                         Source source = Source::Own);
    static std::unique_ptr<Picture> decode(const void* bytes, size_t size,
                                           std::string* error = nullptr,
                                           Source source = Source::Own);
    // Decodes the file straight to width x height, without holding the
    // full-size picture (thumbnails of large photos).
    static std::unique_ptr<Picture> loadAtSize(const std::string& path, int width, int height,
                                               std::string* error = nullptr);
    // An opaque picture of one colour (0xRRGGBB); null for an empty size.
    static std::unique_ptr<Picture> blank(int width, int height, uint32_t rgb);

    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int width() const;
    int height() const;
    // 0xAARRGGBB at (x, y); 0 outside the picture.
    uint32_t pixel(int x, int y) const;

    // A copy scaled to width x height; null for an empty size.
    std::unique_ptr<Picture> scaled(int width, int height) const;
    // A copy of the rectangle, cut to the picture; null when nothing is left.
    std::unique_ptr<Picture> crop(int x, int y, int width, int height) const;
    // Copies a rectangle of source (pixels and alpha) to (toX, toY), both cut
    // to the pictures.
    void blit(const Picture& source, int x, int y, int width, int height, int toX, int toY);
    // The handheld's drawing rule as alpha: the picture laid over white, then
    // every pixel that is pure white made transparent and every other opaque.
    std::unique_ptr<Picture> whiteMasked() const;

    // Writes the picture; false when it cannot be encoded or written. PNG keeps
    // the alpha; JPEG has none, so the picture is laid over white first.
    bool save(const std::string& path, Format format, std::string* error = nullptr) const;

    // A premultiplied Cairo surface of the picture, made on first use.
    _cairo_surface* surface() const;

  private:
    explicit Picture(_GdkPixbuf* pixbuf);
    static std::unique_ptr<Picture> decodeAtSize(const void* bytes, size_t size, int width,
                                                 int height, std::string* error, Source source);
    std::unique_ptr<Picture> overWhite() const;
    void changed();

    _GdkPixbuf* pixbuf_;
    mutable _cairo_surface* surface_ = nullptr;
};
