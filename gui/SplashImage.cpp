/*
 * Loads one picture when constructed and, on each paint, clears the whole screen to white before
 * drawing it centred, so nothing shown earlier remains around it.
 */
#include "gui/SplashImage.h"

#include "foundation/Folders.h"
#include "gui/Canvas.h"
#include "gui/FormManager.h"
#include "gui/Image.h"

SplashImage::SplashImage() : picture_(Image::load(ImagesFolder() + "zelvo.png")) {}

SplashImage::~SplashImage() = default;

void SplashImage::paint(Canvas& canvas) {
    canvas.setColor(0xFFFFFF);
    canvas.fillRect(0, 0, ScreenWidth(), ScreenHeight());
    canvas.drawImage(picture_.get(), ScreenWidth() / 2, ScreenHeight() / 2,
                     Anchor::HCenter | Anchor::VCenter);
}
