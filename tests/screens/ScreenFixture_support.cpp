// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "tests/screens/ScreenFixture_support.h"

#include <filesystem>

#include "data/AvatarStore.h"
#include "data/Settings.h"
#include "foundation/Base64.h"
#include "foundation/Folders.h"
#include "gui/GuiSettings.h"
#include "screens/ContactPresentation.h"

ScreenFixture::ScreenFixture(WindowSize size) : ui(size) {
    // In place of the window's scratch folder: the avatar store keeps the
    // folder it first saw.
    SetUserFolder(String::fromUtf8Bytes(SharedUserFolder()));
    settings = Settings();
    // One avatar size for every test: the store keeps a scaled picture per hash.
    SetAvatarSize(32);
    UseContactPresentation();
    ui.gui.pump();
}

ScreenFixture::~ScreenFixture() {
    TheGuiSettings() = GuiSettings();
    settings = Settings();
}

std::unique_ptr<RosterItemInfo> MakeContact(const char* name, int kind, int show,
                                            const char* status) {
    auto contact = std::make_unique<RosterItemInfo>();
    contact->name = String::fromUtf8Bytes(name);
    contact->jid = contact->name.toLowerCase() + "@example.org";
    contact->activeJid = contact->jid;
    contact->kind = kind;
    contact->show = show;
    contact->status = String::fromUtf8Bytes(status);
    return contact;
}

const std::string& SharedUserFolder() {
    // Made on first use, removed with its files when the program ends.
    struct Folder {
        Folder() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "zel-screens-XXXXXX").string();
            char* made = ::mkdtemp(pattern.data());
            path = made != nullptr ? std::string(made) + "/" : std::string();
        }
        ~Folder() {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
        std::string path;
    };
    static const Folder folder;
    return folder.path;
}

String StoreAvatarFile(const std::string& path, const String& jid) {
    std::string bytes = ReadFile(path);
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), text.data(),
                         static_cast<int>(bytes.size()));
    text.resize(n);
    String hash = StoreAvatar(String::fromUtf8Bytes(text));
    SetAvatarHash(jid, hash);
    return hash;
}
