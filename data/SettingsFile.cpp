#include "data/SettingsFile.h"

#include <cstdio>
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

// A SecretBox whose key lives in the settings folder. For a save, a key file
// that holds no key is set aside and replaced by a new key.
struct FolderSecrets {
    FolderSecrets(const String& folder, bool forSaving) : codec(box) {
        const std::string path = (folder + "settings.key").toUtf8Bytes();
        if (!box.loadKey(path) && forSaving && box.replaceKey(path, path + ".damaged")) {
            std::fprintf(stderr,
                         "SaveSettings() settings.key held no key: kept as "
                         "settings.key.damaged, a new key made\n");
        }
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

// Keeps the damaged bytes beside the settings under the first free copy name,
// or under the name of a copy that holds them already; the name, empty when
// the copy could not be written.
String KeepDamagedCopy(const String& folder, const std::string& bytes) {
    String name;
    for (int n = 1; n <= SettingsDamage::kDamagedCopies; ++n) {
        name = n == 1 ? String("settings.txt.damaged") : String("settings.txt.damaged.") + n;
        const String path = folder + name;
        if (FileSize(path) < 0) {
            break;
        }
        if (ReadWholeFile(path) == bytes) {
            return name;
        }
    }
    const String path = folder + name;
    return WriteWholeFile(path, bytes, 0600).report("LoadSettings()", path) ? name : String();
}

String NowText() {
    DateTime now = DateTime::Now();
    return now.FormatDate() + " " + now.FormatHourMinute();
}

}  // namespace

SettingsDamage LoadSettingsFrom(const String& folder, Settings& settings, const String& now) {
    SettingsDamage damage;
    std::string bytes = ReadWholeFile(folder + "settings.txt");
    if (bytes.empty()) {
        return damage;
    }
    // The file is read whole rather than by lines, so a line break inside a
    // value comes back as it was written.
    const String text = String::fromUtf8Bytes(bytes);
    if (text.toUtf8Bytes() != bytes || !IsWholeSettingsText(text)) {
        // The next save writes a complete file: what the damage left is kept
        // beside it first.
        damage.file = true;
        damage.copy = KeepDamagedCopy(folder, bytes);
    }
    FolderSecrets secrets(folder, false);
    ParseSettings(text, settings, secrets.codec, now);
    damage.secrets = !settings.unopenedSecrets.empty();
    return damage;
}

bool SaveSettingsTo(const String& folder, const Settings& settings) {
    FolderSecrets secrets(folder, true);
    std::string bytes = FormatSettings(settings, secrets.codec).toUtf8Bytes();
    if (secrets.codec.sealFailed()) {
        std::fprintf(stderr,
                     "SaveSettings() a secret could not be sealed: settings.txt not written\n");
        return false;
    }
    // Private from its first byte on, so the file is never readable by others.
    String path = folder + "settings.txt";
    return WriteWholeFile(path, bytes, 0600, folder + "settings.tmp")
        .report("SaveSettings()", path);
}

SettingsDamage LoadSettings() {
    AssertGuiThread();
    return LoadSettingsFrom(ProgramFolder(), settings, NowText());
}

bool SaveSettings() {
    AssertGuiThread();
    return SaveSettingsTo(ProgramFolder(), settings);
}
