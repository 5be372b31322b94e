#pragma once

class Canvas;
class EditField;

// Paints the white band of a list filter across the screen at top: a line
// above it, the filter field inside, and a double frame while it has the
// typing focus. The canvas translation comes back unchanged. UI thread only.
void PaintFilterBand(Canvas& canvas, EditField& field, int top, int width, int height, bool typing);
