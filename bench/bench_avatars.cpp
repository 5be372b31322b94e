// links: settings_ui data gui platform foundation
// Rescaling the stored contact pictures for a new avatar edge, as the avatars
// page does when the user picks another size: 500 originals (photos of
// 192x192, half PNG and half JPEG, with varied blocks of colour so that the
// codecs do real work) are scaled to 40 pixels on the page's worker thread.
// Prints the wall time of the whole pass, the time per picture and the peak
// resident memory of the process.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "ProcessMemory.h"
#include "data/AvatarStore.h"
#include "foundation/Folders.h"
#include "platform/gui/Picture.h"
#include "settings_ui/AvatarRescaler.h"

namespace {

constexpr int Pictures = 500;
constexpr int Side = 192;
constexpr int Block = 16;
constexpr int Edge = 40;

bool WriteOriginal(const std::filesystem::path& folder, int index) {
    auto picture = Picture::blank(Side, Side, 0xFFFFFF);
    for (int y = 0; y < Side; y += Block) {
        for (int x = 0; x < Side; x += Block) {
            uint32_t rgb = (uint32_t(index * 37 + x * 3) & 0xFF) << 16 |
                           (uint32_t(index * 11 + y * 5) & 0xFF) << 8 | uint32_t(x ^ y);
            auto block = Picture::blank(Block, Block, rgb);
            picture->blit(*block, 0, 0, Block, Block, x, y);
        }
    }
    char hash[41];
    std::snprintf(hash, sizeof hash, "%040x", index + 1);
    auto format = index % 2 == 0 ? Picture::Format::Png : Picture::Format::Jpeg;
    return picture->save((folder / (std::string(hash) + ".origin")).string(), format);
}

}  // namespace

int main() {
    std::filesystem::path root = std::filesystem::temp_directory_path() / "bench_avatars";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "avatars");
    std::filesystem::create_directories(root / "image_cache");
    SetUserFolder(String::fromUtf8Bytes(root.string() + "/"));
    for (int i = 0; i < Pictures; ++i) {
        if (!WriteOriginal(root / "avatars", i)) {
            std::fprintf(stderr, "bench_avatars: cannot write the originals under %s\n",
                         root.c_str());
            return 1;
        }
    }
    long before = PeakResidentKb();

    AvatarStore store(String::fromUtf8Bytes(root.string() + "/"), AvatarsFolder(),
                      ImageCacheFolder());
    auto start = std::chrono::steady_clock::now();
    int copies = 0;
    {
        AvatarRescaler rescaler(store, Edge);
        rescaler.start();
        while (!rescaler.isDone()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        copies = rescaler.processed();
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int written = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(root / "image_cache")) {
        ++written;
    }
    std::printf("avatars rescaled: %d of %d listed, %d copies written at %dx%d\n", copies, Pictures,
                written, Edge, Edge);
    std::printf("time: %.3f s (%.2f ms per picture)\n", seconds, seconds * 1000 / Pictures);
    std::printf("peak RSS: %ld kB (%ld kB before the pass)\n", PeakResidentKb(), before);
    std::filesystem::remove_all(root);
    return written == Pictures ? 0 : 1;
}
