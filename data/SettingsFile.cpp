#include "data/SettingsFile.h"

#include <string>

#include "data/SecretCodec.h"
#include "data/SettingsText.h"
#include "foundation/DateTime.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "foundation/WholeFile.h"
#include "platform/SecretBox.h"

namespace {

// A SecretBox whose key lives in the settings folder.
struct FolderSecrets {
    explicit FolderSecrets(const String& folder) : codec(box) {
        box.loadKey((folder + "settings.key").toUtf8Bytes());
    }
    SecretBox box;
    SecretCodec codec;
};

// Whole file as bytes; empty when it is missing, empty or unreadable.
std::string ReadWholeFile(const String& path) {
    int size = FileSize(path);
    FileReader reader;
    if (size <= 0 || reader.open(path) != 0) {
        return {};
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    int done = 0;
    while (done < size) {
        int n = reader.read(reinterpret_cast<uint8_t*>(bytes.data() + done), 0, size - done);
        if (n <= 0) {
            break;
        }
        done += n;
    }
    bytes.resize(static_cast<size_t>(done));
    return bytes;
}

String NowText() {
    DateTime now = DateTime::Now();
    return now.FormatDate() + " " + now.FormatHourMinute();
}

}  // namespace

void LoadSettingsFrom(const String& folder, Settings& settings, const String& now) {
    std::string bytes = ReadWholeFile(folder + "settings.txt");
    if (bytes.empty()) {
        return;
    }
    // The file is read whole rather than by lines, so a line break inside a
    // value comes back as it was written.
    FolderSecrets secrets(folder);
    ParseSettings(String::fromUtf8Bytes(bytes), settings, secrets.codec, now);
}

bool SaveSettingsTo(const String& folder, const Settings& settings) {
    FolderSecrets secrets(folder);
    std::string bytes = FormatSettings(settings, secrets.codec).toUtf8Bytes();
    // Private from its first byte on, so the file is never readable by others.
    String path = folder + "settings.txt";
    return WriteWholeFile(path, bytes, 0600, folder + "settings.tmp")
        .report("SaveSettings()", path);
}

void LoadSettings() {
    AssertGuiThread();
    LoadSettingsFrom(ProgramFolder(), settings, NowText());
}

bool SaveSettings() {
    AssertGuiThread();
    return SaveSettingsTo(ProgramFolder(), settings);
}
