#pragma once

#include <cstdint>

class Canvas;

// Shades the widgets share, as steps from the colours they are drawn on: a
// bevel's light and dark edges, a frame, and the steps of a gradient, a
// shading and a selection.
constexpr int BevelShade = 96;
constexpr int FrameShade = 64;
constexpr int GradientDelta = 60;
constexpr int ShadingDelta = 60;
constexpr int SelectionDelta = 60;

// A one-pixel frame around (left, top)-(right, bottom), both corners drawn:
// the left and top edges in light, the right and bottom edges in dark (a
// raised look; swap them for a sunken one). Solid pen.
void DrawBevel(Canvas& canvas, int left, int top, int right, int bottom, uint32_t light,
               uint32_t dark);
