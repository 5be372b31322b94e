// Starts the GUI: zelvorant-gui [--size WxH] [--scale N] [--platform PocketPC|SmartPhone]
#include "data/Settings.h"
#include "data/ToolkitSettings.h"
#include "gui/Image.h"
#include "gui/WinMain.h"
#include "net/HttpRequest.h"

namespace {

// The body of a successful GET; the empty text otherwise (an error page is no picture).
String httpGet(const String& url) {
    HttpRequest request;
    if (request.open(url, String(), String("GET")) != 0 || request.perform() != HttpRequest::kOk) {
        return String();
    }
    return request.getResponse();
}

}  // namespace

int main(int argc, char** argv) {
    SetHttpGetFunction(&httpGet);
    ApplyToolkitSettings(settings);
    return WinMain(argc, argv);
}
