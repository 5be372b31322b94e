#include "screens/LinkOpener.h"

#include <utility>

#include "foundation/Device.h"

namespace {

std::function<int(const String&)>& Opener() {
    static std::function<int(const String&)> opener;  // UI thread only
    return opener;
}

}  // namespace

int OpenFormLink(const String& link) {
    String lower = link.toLowerCase();
    if (!lower.startsWith("http://") && !lower.startsWith("https://") &&
        !lower.startsWith("www.")) {
        return -1;
    }
    String url = OpenableUrl(link);
    if (url.isEmpty()) {
        return -1;
    }
    return Opener() ? Opener()(url) : OpenUrl(url);
}

void SetFormLinkOpener(std::function<int(const String&)> opener) {
    Opener() = std::move(opener);
}
