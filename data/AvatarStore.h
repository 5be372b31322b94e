#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "foundation/String.h"
#include "gui/Image.h"

struct RosterItemInfo;

// Contacts' pictures, kept under the SHA-1 of their bytes: the photo as
// received ("<hash>.origin" in the avatars folder) and a PNG copy scaled to
// the contact list's avatar size ("<hash>.<N>x<N>.scale" in the image cache
// folder); avatars.txt maps each JID to its picture's hash and badavatars.txt
// each JID to an announced hash known not to lead to a picture (lines
// "jid<TAB>hash", CR LF). Files appear whole: each is written to a temporary
// name and renamed.
//
// Threads: storeAvatar touches only files and the avatar size and may run on
// the connection thread; every other operation runs on the GUI thread.
class AvatarStore {
  public:
    // programFolder holds the two lists.
    AvatarStore(const String& programFolder, const String& avatarsFolder,
                const String& imageCacheFolder);

    void setAvatarSize(int pixels) { size_ = pixels; }
    int avatarSize() const { return size_; }
    // Sets the size and reads avatars.txt and, when that has entries to give,
    // badavatars.txt.
    void load(int pixels);

    // Stores a vCard photo given as Base64: its hash, or "" when nothing was
    // stored (no bytes, a file that cannot be written, or a picture that
    // cannot be decoded). The caller then records the announced hash as bad,
    // so an undecodable photo is not fetched again.
    String storeAvatar(const String& base64);

    // 1 when a picture for the hash is cached (even a missing one) or its
    // original file is not empty.
    int hasAvatarImage(const String& hash) const;
    // The scaled picture, loaded on first request; a failed load is
    // remembered as null until dropEmptyAvatarImage. Owned by the store.
    Image* avatarImage(const String& hash);
    void dropEmptyAvatarImage(const String& hash);

    String avatarHashForJid(const String& jid) const;
    void setAvatarHash(const String& jid, const String& hash);
    int isBadAvatar(const String& jid, const String& hash) const;
    void setBadAvatar(const String& jid, const String& hash);
    void clearBadAvatar(const String& jid);

    // Contacts at these domains (the calling service, the gateways) never
    // show a picture.
    void setAvatarlessDomains(const std::vector<String>& domains) { avatarless_ = domains; }
    Image* contactAvatar(const RosterItemInfo* contact);

    String originPath(const String& hash) const;
    String scaledPath(const String& hash) const;
    const String& avatarsFolder() const { return avatarsFolder_; }

    // For an entry "<hash>.origin" of the avatars folder: writes its copy
    // scaled to edge pixels unless a non-empty one is there already. 1 when
    // written, 0 when kept or when the name is no original's, -1 when the
    // picture cannot be scaled (nothing is left behind). Touches only files,
    // so it may run on a worker thread.
    int scaleOriginal(const String& entryName, int edge) const;
    // Empties the cache of loaded pictures, so that the next requests load
    // them anew, but keeps them alive: rows drawn with them still point at
    // them until freeRetiredImages, which runs once every row was rebuilt.
    void retireImages();
    void freeRetiredImages();
    int retiredImageCount() const { return static_cast<int>(retired_.size()); }

  private:
    String scaledPathFor(const String& hash, int edge) const;
    // Writes origin scaled to edge into scaled through a temporary file; false
    // when it cannot be decoded or written.
    static bool writeScaled(const String& origin, const String& scaled, int edge);
    void saveList(const char* name, const std::map<String, String>& list) const;

    const String programFolder_;
    const String avatarsFolder_;
    const String imageCacheFolder_;
    std::atomic<int> size_{0};
    std::map<String, String> avatars_;                 // GUI thread
    std::map<String, String> badAvatars_;              // GUI thread
    std::map<String, std::unique_ptr<Image>> images_;  // GUI thread
    std::vector<std::unique_ptr<Image>> retired_;      // GUI thread
    std::vector<String> avatarless_;                   // GUI thread
};

// The avatar edge for a font mode: twice the height of the medium (1), large
// (2) or small (other) system font.
int AvatarSizeForMode(int mode);
// 40 lower-case hexadecimal digits of the SHA-1 of n bytes.
String Sha1HexBytes(const uint8_t* bytes, int n);

// The process-wide store over the program's folders.
AvatarStore& TheAvatarStore();
void LoadAvatarCache(int mode);
void SetAvatarSize(int pixels);
int GetAvatarSize();
String StoreAvatar(const String& base64);
int HasAvatarImage(const String& hash);
Image* AvatarImage(const String& hash);
void DropEmptyAvatarImage(const String& hash);
String AvatarHashForJid(const String& jid);
void SetAvatarHash(const String& jid, const String& hash);
int IsBadAvatar(const String& jid, const String& hash);
void SetBadAvatar(const String& jid, const String& hash);
void ClearBadAvatar(const String& jid);
Image* ContactAvatar(const RosterItemInfo* contact);
void FreeRetiredAvatarImages();
