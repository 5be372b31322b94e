#include "calls/MediaFactory.h"

#include <atomic>

namespace {
std::atomic<MediaFactory*> currentFactory{nullptr};
}

MediaFactory* TheMediaFactory() {
    return currentFactory.load();
}

void SetMediaFactory(MediaFactory* factory) {
    currentFactory = factory;
}
