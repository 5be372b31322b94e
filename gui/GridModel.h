#pragma once

class Image;

// What a GridPanel shows, supplied by the screen that uses the grid (the
// keypad of the call screen, the smiley picker).
class GridModel {
  public:
    virtual ~GridModel() = default;
    // The number of cells for the space given.
    virtual int cellCount(int width, int height) = 0;
    // A fixed number of columns, or <= 0 for as many as fit.
    virtual int columnCount() = 0;
    // The preferred cell size; both positive.
    virtual int cellWidth() = 0;
    virtual int cellHeight() = 0;
    // The picture of cell index; null leaves the cell out. Not owned.
    virtual Image* cellImage(int index, int count) = 0;
};
