#include "gui/Bevel.h"

#include "gui/Canvas.h"

void DrawBevel(Canvas& canvas, int left, int top, int right, int bottom, uint32_t light,
               uint32_t dark) {
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    canvas.setColor(light);
    canvas.drawLine(left, top, right, top);
    canvas.drawLine(left, top, left, bottom);
    canvas.setColor(dark);
    canvas.drawLine(right, top, right, bottom);
    canvas.drawLine(left, bottom, right, bottom);
}
