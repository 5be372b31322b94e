#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The window's back buffer: a 32-bit RGB surface (one uint32_t per pixel,
// 0x00RRGGBB, rows top to bottom, no padding) that a Painter draws into and
// the window backend presents in one block.
class PaintBuffer {
  public:
    PaintBuffer(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes from one row to the next.
    int stride() const { return width_ * 4; }
    uint32_t* data() { return pixels_.data(); }
    const uint32_t* data() const { return pixels_.data(); }

    // The colour at (x, y) as 0xRRGGBB; 0 outside the buffer.
    uint32_t pixel(int x, int y) const;
    void fill(uint32_t rgb);
    // Changes the size; the content becomes white.
    void resize(int width, int height);
    // Writes the buffer as an opaque PNG; false when the file cannot be written.
    bool savePng(const std::string& path) const;

  private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
};
