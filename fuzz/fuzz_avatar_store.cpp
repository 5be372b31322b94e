// links: data platform
// Arbitrary bytes as a contact's vCard photo through the avatar store, which
// decodes, fits, scales and writes it. Whatever the bytes: what is stored is
// the photo whole, its scaled copy loads and fits the avatar size, no
// temporary file is left behind, and a picture the decoder takes is stored.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/AvatarStore.h"
#include "foundation/Base64.h"
#include "gui/Image.h"
#include "platform/gui/Picture.h"

namespace {

namespace fs = std::filesystem;

constexpr int AvatarSize = 32;

const std::string& Root() {
    static const std::string root = [] {
        char folder[] = "/tmp/fuzz-avatar-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            abort();
        }
        return std::string(folder) + "/";
    }();
    return root;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Check(bool holds) {
    if (!holds) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string avatars = Root() + "avatars/";
    const std::string cache = Root() + "image_cache/";
    fs::remove_all(avatars);
    fs::remove_all(cache);
    fs::create_directories(avatars);
    fs::create_directories(cache);

    AvatarStore store(String::fromUtf8Bytes(Root()), String::fromUtf8Bytes(avatars),
                      String::fromUtf8Bytes(cache));
    store.setAvatarSize(AvatarSize);
    const std::string photo(reinterpret_cast<const char*>(data), size);
    const String hash =
        store.storeAvatar(Base64EncodeText(String(photo.data(), 0, static_cast<int>(size))));
    const bool decodable = Picture::decode(data, size, nullptr, Picture::Source::Peer) != nullptr;
    Check(decodable == !hash.isEmpty());

    const std::vector<std::string> originals = FilesIn(avatars);
    const std::vector<std::string> copies = FilesIn(cache);
    if (hash.isEmpty()) {
        Check(originals.empty() && copies.empty());
        return 0;
    }
    Check(originals == std::vector<std::string>{(hash + ".origin").toUtf8Bytes()});
    Check(copies == std::vector<std::string>{(hash + ".32x32.scale").toUtf8Bytes()});
    Check(ReadAll(store.originPath(hash).toUtf8Bytes()) == photo);
    auto scaled = Image::loadDib(store.scaledPath(hash));
    Check(scaled != nullptr && scaled->width() >= 1 && scaled->height() >= 1 &&
          scaled->width() <= AvatarSize && scaled->height() <= AvatarSize);
    return 0;
}
