#include "foundation/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "foundation/Files.h"

#ifndef ZEL_ASSETS_DIR
#define ZEL_ASSETS_DIR "assets/"
#endif

namespace {

std::mutex folderLock;
String chosenAssets;  // guarded by folderLock
String chosenUser;    // guarded by folderLock

String withSlash(String folder) {
    if (!folder.endsWith(String(u'/'))) {
        folder += u'/';
    }
    return folder;
}

String fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? String::fromUtf8Bytes(value) : String();
}

String homeFolder() {
    String home = fromEnvironment("HOME");
    if (home.isEmpty()) {
        if (const struct passwd* pw = ::getpwuid(::getuid())) {
            home = String::fromUtf8Bytes(pw->pw_dir);
        }
    }
    return withSlash(home);
}

std::atomic<int> folderCreations{0};

// Creates the folder and any missing folder above it; failures show later,
// when a file in it cannot be opened. A folder that is there costs one look:
// the history folder is named for every line a chat stores.
void makeFolders(const String& folder) {
    std::string path = SystemPath(folder);
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return;
    }
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/') {
            path[i] = '\0';
            ::mkdir(path.c_str(), 0700);
            ++folderCreations;
            path[i] = '/';
        }
    }
}

String userFolderPath() {
    String folder;
    {
        std::lock_guard<std::mutex> lock(folderLock);
        folder = chosenUser;
    }
    if (folder.isEmpty()) {
        folder = fromEnvironment("ZELVORANT_HOME");
    }
    if (folder.isEmpty()) {
        String data = fromEnvironment("XDG_DATA_HOME");
        // The base-directory rules ignore a relative value.
        if (!data.startsWith(String(u'/'))) {
            data = homeFolder() + ".local/share/";
        }
        folder = withSlash(data) + "zelvorant/";
    }
    return withSlash(folder);
}

// Made with the user folder above it when missing.
String userSubfolder(const char* name) {
    String folder = userFolderPath() + name + u'/';
    makeFolders(folder);
    return folder;
}

}  // namespace

int FolderCreations() {
    return folderCreations;
}

String HomeFolder() {
    return homeFolder();
}

void SetAssetsFolder(const String& folder) {
    std::lock_guard<std::mutex> lock(folderLock);
    chosenAssets = folder.isEmpty() ? String() : withSlash(folder);
}

void SetUserFolder(const String& folder) {
    std::lock_guard<std::mutex> lock(folderLock);
    chosenUser = folder.isEmpty() ? String() : withSlash(folder);
}

String AssetsFolder() {
    {
        std::lock_guard<std::mutex> lock(folderLock);
        if (!chosenAssets.isEmpty()) {
            return chosenAssets;
        }
    }
    String env = fromEnvironment("ZELVORANT_ASSETS");
    return withSlash(env.isEmpty() ? String::fromUtf8Bytes(ZEL_ASSETS_DIR) : env);
}

String UserFolder() {
    String folder = userFolderPath();
    makeFolders(folder);
    return folder;
}

String ProgramFolder() {
    return UserFolder();
}

String HistoryFolder() {
    return userSubfolder("history");
}

String AvatarsFolder() {
    return userSubfolder("avatars");
}

String ImageCacheFolder() {
    return userSubfolder("image_cache");
}

String SoundsFolder() {
    return AssetsFolder() + "sounds/";
}

String SmilesFolder() {
    return AssetsFolder() + "smiles/";
}

String ImagesFolder() {
    return AssetsFolder() + "images/";
}

String LangFolder() {
    return AssetsFolder() + "lang/";
}

String DirectoryOfPath(const String& path) {
    int slash = path.lastIndexOf(u'/', -1);
    return slash < 0 ? String() : path.substring(0, slash + 1);
}

String FileNameOfPath(const String& path) {
    int slash = path.lastIndexOf(u'/', -1);
    return slash < 0 ? String() : path.substring(slash + 1);
}

String ParentDirectory(const String& path) {
    String folder = DirectoryOfPath(path);
    return DirectoryOfPath(folder.substring(0, folder.length() - 1));
}
