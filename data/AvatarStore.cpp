#include "data/AvatarStore.h"

#include <utility>
#include <vector>

#include "data/RosterItemInfo.h"
#include "data/TextFile.h"
#include "foundation/Base64.h"
#include "foundation/Digest.h"
#include "foundation/Encoding.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "gui/Font.h"

namespace {

const char* const AvatarList = "avatars.txt";
const char* const BadAvatarList = "badavatars.txt";

// A hash names files, and hashes arrive from peers in presence: only
// lower-case hexadecimal digits may reach a path.
bool IsHashName(const String& hash) {
    if (hash.isEmpty()) {
        return false;
    }
    for (char16_t u : hash.units()) {
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) {
            return false;
        }
    }
    return true;
}

// Reads "jid<TAB>hash" lines into list; false when the file is empty or
// cannot be read.
bool ReadList(const String& path, std::map<String, String>& list) {
    if (FileSize(path) <= 0) {
        return false;
    }
    return ForEachTrimmedLine(path, [&list](const String& line) {
        String jid;
        String hash;
        if (SplitTabLine(line, jid, hash)) {
            list[jid] = hash;
        }
    });
}

}  // namespace

int AvatarSizeForMode(int mode) {
    int size = mode == 1 ? Font::SizeMedium : mode == 2 ? Font::SizeLarge : Font::SizeSmall;
    return 2 * Font(0, Font::StylePlain, size).height();
}

String Sha1HexBytes(const uint8_t* bytes, int n) {
    Sha1 sha1;
    sha1.Reset();
    sha1.Input(bytes, n);
    return sha1.Result() == 1 ? HexBytes(sha1.Digest(), 20) : String();
}

AvatarStore::AvatarStore(const String& programFolder, const String& avatarsFolder,
                         const String& imageCacheFolder)
    : programFolder_(programFolder),
      avatarsFolder_(avatarsFolder),
      imageCacheFolder_(imageCacheFolder) {}

void AvatarStore::load(int pixels) {
    AssertGuiThread();
    size_ = pixels;
    if (ReadList(programFolder_ + AvatarList, avatars_)) {
        ReadList(programFolder_ + BadAvatarList, badAvatars_);
    }
}

String AvatarStore::originPath(const String& hash) const {
    return avatarsFolder_ + hash + ".origin";
}

String AvatarStore::scaledPath(const String& hash) const {
    return scaledPathFor(hash, size_);
}

String AvatarStore::scaledPathFor(const String& hash, int edge) const {
    return imageCacheFolder_ + hash + "." + edge + "x" + edge + ".scale";
}

bool AvatarStore::writeScaled(const String& origin, const String& scaled, int edge) {
    String temporary = TemporaryPathFor(scaled);
    if (Image::scaleFile(origin, temporary, edge, edge, false, Image::FormatPng,
                         Picture::Source::Peer) == 0 &&
        FileMove(temporary, scaled) == 0) {
        return true;
    }
    FileDelete(temporary);
    return false;
}

int AvatarStore::scaleOriginal(const String& entryName, int edge) const {
    static const String suffix(".origin");
    if (edge <= 0 || !entryName.endsWith(suffix)) {
        return 0;
    }
    String hash = entryName.substring(0, entryName.length() - suffix.length());
    String scaled = scaledPathFor(hash, edge);
    if (FileSize(scaled) >= 1) {
        return 0;
    }
    return writeScaled(avatarsFolder_ + entryName, scaled, edge) ? 1 : -1;
}

void AvatarStore::retireImages() {
    AssertGuiThread();
    for (auto& entry : images_) {
        if (entry.second != nullptr) {
            retired_.push_back(std::move(entry.second));
        }
    }
    images_.clear();
}

void AvatarStore::freeRetiredImages() {
    AssertGuiThread();
    retired_.clear();
}

String AvatarStore::storeAvatar(const String& base64) {
    if (base64.isEmpty()) {
        return String();
    }
    std::string text = base64.bytes();
    std::vector<uint8_t> bytes(text.size() + 1);
    int n = Base64Decode(text.data(), bytes.data(), static_cast<int>(text.size()));
    if (n <= 0) {
        return String();
    }
    String hash = Sha1HexBytes(bytes.data(), n);
    String origin = originPath(hash);
    if (hash.isEmpty() ||
        !WriteWholeFile(origin, std::string(reinterpret_cast<const char*>(bytes.data()), n))
             .report("AvatarStore::storeAvatar()", origin)) {
        return String();
    }
    int size = size_;
    if (size <= 0) {
        return hash;
    }
    if (writeScaled(origin, scaledPathFor(hash, size), size)) {
        return hash;
    }
    // Not a picture: keep nothing, so the caller marks the announced hash bad
    // instead of fetching the same photo again and again.
    FileDelete(origin);
    return String();
}

int AvatarStore::hasAvatarImage(const String& hash) const {
    AssertGuiThread();
    if (!IsHashName(hash)) {
        return 0;
    }
    return images_.count(hash) != 0 || FileSize(originPath(hash)) > 0 ? 1 : 0;
}

Image* AvatarStore::avatarImage(const String& hash) {
    AssertGuiThread();
    if (!IsHashName(hash)) {
        return nullptr;
    }
    auto found = images_.find(hash);
    if (found == images_.end()) {
        found = images_.emplace(hash, Image::load(scaledPath(hash))).first;
    }
    return found->second.get();
}

void AvatarStore::dropEmptyAvatarImage(const String& hash) {
    AssertGuiThread();
    auto found = images_.find(hash);
    if (found != images_.end() && found->second == nullptr) {
        images_.erase(found);
    }
}

String AvatarStore::avatarHashForJid(const String& jid) const {
    AssertGuiThread();
    auto found = avatars_.find(jid);
    return found == avatars_.end() ? String() : found->second;
}

void AvatarStore::setAvatarHash(const String& jid, const String& hash) {
    AssertGuiThread();
    avatars_[jid] = hash;
    saveList(AvatarList, avatars_);
}

int AvatarStore::isBadAvatar(const String& jid, const String& hash) const {
    AssertGuiThread();
    auto found = badAvatars_.find(jid);
    return found != badAvatars_.end() && found->second == hash ? 1 : 0;
}

void AvatarStore::setBadAvatar(const String& jid, const String& hash) {
    AssertGuiThread();
    badAvatars_[jid] = hash;
    saveList(BadAvatarList, badAvatars_);
}

void AvatarStore::clearBadAvatar(const String& jid) {
    AssertGuiThread();
    if (badAvatars_.erase(jid) != 0) {
        saveList(BadAvatarList, badAvatars_);
    }
}

Image* AvatarStore::contactAvatar(const RosterItemInfo* contact) {
    AssertGuiThread();
    if (contact == nullptr) {
        return nullptr;
    }
    for (const String& domain : avatarless_) {
        if (!domain.isEmpty() && contact->jid.endsWith(domain)) {
            return nullptr;
        }
    }
    if (!contact->avatarHash.isEmpty() && hasAvatarImage(contact->avatarHash) != 0) {
        return avatarImage(contact->avatarHash);
    }
    auto found = avatars_.find(contact->jid);
    return found == avatars_.end() ? nullptr : avatarImage(found->second);
}

void AvatarStore::saveList(const char* name, const std::map<String, String>& list) const {
    String text;
    for (const auto& [jid, hash] : list) {
        text += jid + u'\t' + hash + "\r\n";
    }
    WriteTextFile(programFolder_ + name, text)
        .report("AvatarStore::saveList()", programFolder_ + name);
}

AvatarStore& TheAvatarStore() {
    static AvatarStore store(ProgramFolder(), AvatarsFolder(), ImageCacheFolder());
    return store;
}

void LoadAvatarCache(int mode) {
    TheAvatarStore().load(AvatarSizeForMode(mode));
}
void SetAvatarSize(int pixels) {
    TheAvatarStore().setAvatarSize(pixels);
}
int GetAvatarSize() {
    return TheAvatarStore().avatarSize();
}
String StoreAvatar(const String& base64) {
    return TheAvatarStore().storeAvatar(base64);
}
int HasAvatarImage(const String& hash) {
    return TheAvatarStore().hasAvatarImage(hash);
}
Image* AvatarImage(const String& hash) {
    return TheAvatarStore().avatarImage(hash);
}
void DropEmptyAvatarImage(const String& hash) {
    TheAvatarStore().dropEmptyAvatarImage(hash);
}
String AvatarHashForJid(const String& jid) {
    return TheAvatarStore().avatarHashForJid(jid);
}
void SetAvatarHash(const String& jid, const String& hash) {
    TheAvatarStore().setAvatarHash(jid, hash);
}
int IsBadAvatar(const String& jid, const String& hash) {
    return TheAvatarStore().isBadAvatar(jid, hash);
}
void SetBadAvatar(const String& jid, const String& hash) {
    TheAvatarStore().setBadAvatar(jid, hash);
}
void ClearBadAvatar(const String& jid) {
    TheAvatarStore().clearBadAvatar(jid);
}
Image* ContactAvatar(const RosterItemInfo* contact) {
    return TheAvatarStore().contactAvatar(contact);
}

void FreeRetiredAvatarImages() {
    TheAvatarStore().freeRetiredImages();
}
