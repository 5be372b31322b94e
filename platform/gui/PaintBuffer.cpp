#include "platform/gui/PaintBuffer.h"

#include <algorithm>
#include <cstring>

#include <cairo.h>

PaintBuffer::PaintBuffer(int width, int height) : width_(0), height_(0) {
    resize(width, height);
}

PaintBuffer::PaintBuffer(const PaintBuffer& other)
    : width_(other.width_),
      height_(other.height_),
      pixels_(std::make_unique_for_overwrite<uint32_t[]>(other.count())) {
    std::memcpy(pixels_.get(), other.pixels_.get(), count() * sizeof(uint32_t));
}

PaintBuffer& PaintBuffer::operator=(const PaintBuffer& other) {
    if (this != &other) {
        *this = PaintBuffer(other);
    }
    return *this;
}

uint32_t PaintBuffer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return 0;
    }
    return pixels_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF;
}

// The first pixel, then what is filled copied after itself: a copy of whole
// blocks costs a small part of a loop over each pixel, most of all in a build
// that traces every comparison.
void PaintBuffer::fill(uint32_t rgb) {
    const size_t all = count();
    pixels_[0] = rgb & 0xFFFFFF;
    for (size_t done = 1; done < all;) {
        const size_t part = std::min(done, all - done);
        std::memcpy(pixels_.get() + done, pixels_.get(), part * sizeof(uint32_t));
        done += part;
    }
}

void PaintBuffer::resize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    pixels_ = std::make_unique_for_overwrite<uint32_t[]>(count());
    fill(0xFFFFFF);
}

bool PaintBuffer::savePng(const std::string& path) const {
    // Cairo only reads the surface here; it needs a non-const pointer all the same.
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels_.get()));
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(bytes, CAIRO_FORMAT_RGB24, width_, height_, stride());
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS;
}
