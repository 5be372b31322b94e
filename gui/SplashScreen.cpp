#include "gui/SplashScreen.h"

#include "foundation/Folders.h"
#include "gui/Canvas.h"
#include "gui/FormManager.h"
#include "gui/Image.h"

SplashScreen::SplashScreen() : picture_(Image::load(ImagesFolder() + "zelvo.png")) {}

SplashScreen::~SplashScreen() = default;

void SplashScreen::paint(Canvas& canvas) {
    canvas.setColor(0xFFFFFF);
    canvas.fillRect(0, 0, ScreenWidth(), ScreenHeight());
    canvas.drawImage(picture_.get(), ScreenWidth() / 2, ScreenHeight() / 2,
                     Anchor::HCenter | Anchor::VCenter);
}
