#pragma once

#include <cstdint>

class Canvas;

// A one-pixel frame around (left, top)-(right, bottom), both corners drawn:
// the left and top edges in light, the right and bottom edges in dark (a
// raised look; swap them for a sunken one). Solid pen.
void DrawBevel(Canvas& canvas, int left, int top, int right, int bottom, uint32_t light,
               uint32_t dark);
