// Starts the GUI: zelvorant-gui [--size WxH] [--scale N] [--platform PocketPC|SmartPhone]
#include "gui/WinMain.h"

int main(int argc, char** argv) {
    return WinMain(argc, argv);
}
