#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The window's back buffer: a 32-bit RGB surface (one uint32_t per pixel,
// 0x00RRGGBB, rows top to bottom, no padding) that a Painter draws into and
// the window backend presents in one block.
class PaintBuffer {
  public:
    PaintBuffer(int width, int height);
    PaintBuffer(const PaintBuffer& other);
    PaintBuffer& operator=(const PaintBuffer& other);
    PaintBuffer(PaintBuffer&&) noexcept = default;
    PaintBuffer& operator=(PaintBuffer&&) noexcept = default;

    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes from one row to the next.
    int stride() const { return width_ * 4; }
    uint32_t* data() { return pixels_.get(); }
    const uint32_t* data() const { return pixels_.get(); }

    // The colour at (x, y) as 0xRRGGBB; 0 outside the buffer.
    uint32_t pixel(int x, int y) const;
    void fill(uint32_t rgb);
    // Changes the size; the content becomes white.
    void resize(int width, int height);
    // Writes the buffer as an opaque PNG; false when the file cannot be written.
    bool savePng(const std::string& path) const;

  private:
    size_t count() const { return static_cast<size_t>(width_) * height_; }

    int width_;
    int height_;
    // Left as allocated until filled: no pass of its own to clear it.
    std::unique_ptr<uint32_t[]> pixels_;
};
