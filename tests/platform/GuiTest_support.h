#pragma once

#include <cstdint>
#include <string>

class PaintBuffer;

// The smallest rectangle holding every pixel that differs from the background.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = -1;  // inclusive; right < left when nothing was drawn
    int bottom = -1;
    int count = 0;  // pixels that differ

    bool empty() const { return count == 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

PixelBox drawnBox(const PaintBuffer& buffer, uint32_t background);

// A fresh folder under the test's temporary folder, removed with its files at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};
