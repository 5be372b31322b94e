#include "screens/FilterBand.h"

#include "gui/Canvas.h"
#include "gui/EditField.h"

namespace {

constexpr int White = 0xFFFFFF;
constexpr int BandLine = 0x557799;
constexpr int TypingFrame = 0x2255BB;

}  // namespace

void PaintFilterBand(Canvas& canvas, EditField& field, int top, int width, int height,
                     bool typing) {
    const int x0 = canvas.getTranslateX();
    const int y0 = canvas.getTranslateY();
    canvas.setColor(White);
    canvas.fillRect(0, top, width, height);
    canvas.setColor(BandLine);
    canvas.drawLine(0, top, width - 1, top);
    canvas.translate(1, top + 1);
    field.paint(canvas, typing);
    canvas.translate(x0 - canvas.getTranslateX(), y0 - canvas.getTranslateY());
    if (typing) {
        canvas.setColor(TypingFrame);
        for (int i = 0; i < 2; ++i) {
            canvas.drawRect(i, top + i, width - 1 - 2 * i, height - 1 - 2 * i);
        }
    }
}
