#pragma once

#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "platform/gui/Picture.h"

// The toolkit's picture. Display images (load, subImage) are laid over white,
// and their pure white pixels are transparent: that is what Canvas::drawImage
// draws. Working images (loadDib, copyDib, blankDib) keep the decoded pixels
// as they are, opaque where the source was drawn, and serve the scaling and
// saving operations. The file operations below never change their source
// file. UI thread only.
class Image {
  public:
    static constexpr int FormatPng = 1;
    static constexpr int FormatJpeg = 2;

    explicit Image(std::unique_ptr<Picture> picture);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A display image of a PNG, JPEG, GIF or BMP file; null when it cannot be decoded.
    static std::unique_ptr<Image> load(const String& path);
    // A working image of the file; null when it cannot be decoded.
    static std::unique_ptr<Image> loadDib(const String& path);
    // A display image of encoded bytes [offset, offset + length), which come
    // from a peer (a vCard photo, a download); null when they cannot be
    // decoded.
    static std::unique_ptr<Image> fromBytes(const uint8_t* bytes, int offset, int length);
    // The rectangle of image as a new image of the same kind; null when
    // nothing of it lies inside the image.
    static std::unique_ptr<Image> subImage(const Image* image, int x, int y, int width, int height);
    static std::unique_ptr<Image> copyDib(const Image* image, int x, int y, int width, int height);
    // A white working image; null for an empty size.
    static std::unique_ptr<Image> blankDib(int width, int height);
    // Copies a rectangle of source into target at (tx, ty); 0.
    static int blit(const Image& source, int x, int y, int width, int height, Image& target, int tx,
                    int ty);
    // The middle width by height of image (or less, where the image is
    // smaller); null for a null image.
    static std::unique_ptr<Image> cropCentre(const Image* image, int width, int height);

    // Encodes the image into a file as PNG (1) or JPEG (2); 0 or -1.
    static int save(const Image* image, const String& path, int format);
    // Writes a copy of source scaled to fit maxWidth by maxHeight, neither
    // side below one pixel; a picture that fits already is copied byte for
    // byte. 0 or -1.
    static int scaleFileToFit(const String& source, const String& target, int maxWidth,
                              int maxHeight, int format,
                              Picture::Source from = Picture::Source::Own);
    // scaleFileToFit, or for a strip of square tiles (tiled) every tile scaled
    // to min(maxWidth, maxHeight) when that is smaller than a tile. The size
    // result (negative) when source cannot be read; 0 or -1 otherwise.
    static int scaleFile(const String& source, const String& target, int maxWidth, int maxHeight,
                         bool tiled, int format, Picture::Source from = Picture::Source::Own);
    // A thumbnail of about width by height, cut from the middle; 0 or -1.
    static int thumbnailFile(const String& source, const String& target, int width, int height,
                             int format);
    // The display image of target, which holds source scaled to size; made
    // anew when missing or older than source. Null when that fails.
    static std::unique_ptr<Image> loadScaledCached(const String& source, const String& target,
                                                   int size, bool tiled, int format);

    int width() const;
    int height() const;
    const Picture* picture() const { return picture_.get(); }

  private:
    std::unique_ptr<Picture> picture_;
};

// Fetches a URL with a GET request: the response body, one unit per byte; the
// empty text on failure. Filled by whoever links the HTTP client.
using HttpGetFunction = String (*)(const String& url);
void SetHttpGetFunction(HttpGetFunction get);

// The picture at url, decoded; null when the request fails, the response is
// empty or cannot be decoded (and always until SetHttpGetFunction is called).
std::unique_ptr<Image> HttpGetImage(const String& url);
