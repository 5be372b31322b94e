#include "foundation/Files.h"

#include "foundation/PeerText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "foundation/PeerText.h"
#include "foundation/Utf8.h"
#include "foundation/WholeFile.h"

namespace {

std::string osPath(const String& path) {
    return SystemPath(path);
}

bool IsHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
// Whether the unit at i is half of a surrogate pair.
bool InPair(const std::u16string& units, size_t i) {
    return (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1])) ||
           (IsLow(units[i]) && i > 0 && IsHigh(units[i - 1]));
}
bool IsLoneSurrogate(const std::u16string& units, size_t i) {
    return (IsHigh(units[i]) || IsLow(units[i])) && !InPair(units, i);
}
// A byte that is not part of valid UTF-8, as FileNameFromSystem holds it.
constexpr char16_t kByteEscape = 0xDC00;

// The length of the valid UTF-8 sequence at bytes[i] and its code point; 0
// when the bytes there are not one (overlong forms and surrogates are not).
int ValidSequence(const std::string& bytes, size_t i, uint32_t& cp) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    const int extra = b >= 0xC2 && b <= 0xDF   ? 1
                      : b >= 0xE0 && b <= 0xEF ? 2
                      : b >= 0xF0 && b <= 0xF4 ? 3
                                               : 0;
    if (extra == 0 || i + extra >= bytes.size()) {
        return 0;
    }
    cp = b & (extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<uint8_t>(bytes[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return extra + 1;
}

// The part of a name from where its extension starts (its length when it
// has none).
int ExtensionStart(const String& name) {
    constexpr size_t kMostExtensionBytes = 32;
    for (int dot = name.indexOf(String("."), 1); dot >= 0;
         dot = name.indexOf(String("."), dot + 1)) {
        if (SystemPath(name.substring(dot)).size() <= kMostExtensionBytes) {
            return dot;
        }
    }
    return name.length();
}

int openFile(const std::string& path, int flags, int mode = 0666) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

void closeFd(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

// Makes a rename into folder durable; best effort, the rename itself is what
// keeps one of the two files whole.
void syncFolder(const std::string& folder) {
    int fd = openFile(folder, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A target that exists with every write bit cleared is read-only and is not
// replaced, whoever runs the program.
bool isReadOnlyTarget(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// Copies from onto to through the whole-file writer; 0 or -1.
int copyReplacing(const String& from, const String& to) {
    int in = openFile(osPath(from), O_RDONLY);
    if (in < 0) {
        return -1;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return -1;
    }
    WholeFileWriter out(to, static_cast<int>(st.st_mode & 0777));
    uint8_t block[65536];
    bool ok = true;
    while (ok) {
        ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = out.write(block, static_cast<size_t>(n));
    }
    ::close(in);
    return ok && out.commit().ok() ? 0 : -1;
}

bool isSafeUnit(char16_t u) {
    switch (u) {
        case u' ':
        case u'"':
        case u'*':
        case u'/':
        case u':':
        case u'<':
        case u'>':
        case u'?':
        case u'\\':
        case u'|':
        case 0x7F:
            return false;
        default:
            return u >= 0x20 && !IsDirectionControl(u) &&
                   OutsideCharacterKind(u) == OutsideCharacter::Kept;
    }
}

}  // namespace

std::string SystemFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

bool IsDirectionControl(char16_t u) {
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

File::~File() {
    close();
}

void File::close() {
    closeFd(fd_);
    fd_ = -1;
}

int File::openWith(const String& path, int flags, int mode) {
    close();
    int fd = openFile(osPath(path), flags, mode);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    fd_ = fd;
    return 0;
}

int File::writeBytes(const uint8_t* buffer, int offset, int count) {
    if (fd_ < 0 || count < 0) {
        return -1;
    }
    return writeAll(fd_, buffer + offset, static_cast<size_t>(count)) ? count : -1;
}

int FileReader::open(const String& path) {
    return openWith(path, O_RDONLY);
}

int FileReader::read(uint8_t* buffer, int offset, int count) {
    if (fd_ < 0 || count < 0) {
        return -1;
    }
    ssize_t n;
    do {
        n = ::read(fd_, buffer + offset, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

int FileTailReader::open(const String& path) {
    if (openWith(path, O_RDONLY) != 0) {
        return -1;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        close();
        return -1;
    }
    position_ = st.st_size;
    return 0;
}

int FileTailReader::read(uint8_t* buffer, int offset, int count) {
    if (fd_ < 0 || position_ <= 0 || count < 0) {
        return -1;
    }
    int n = static_cast<int>(std::min<int64_t>(count, position_));
    position_ -= n;
    int done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd_, buffer + offset + done, static_cast<size_t>(n - done),
                              static_cast<off_t>(position_ + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return -1;
        }
        done += static_cast<int>(got);
    }
    return n;
}

int FileAppender::open(const String& path, int mode) {
    if (openWith(path, O_WRONLY | O_CREAT | O_APPEND, mode) != 0) {
        return -1;
    }
    struct stat st;
    if ((mode & 0077) == 0 && ::fstat(fd_, &st) == 0 && (st.st_mode & 0077) != 0) {
        ::fchmod(fd_, st.st_mode & 07700);
    }
    return 0;
}

int FileAppender::write(const uint8_t* buffer, int offset, int count) {
    off_t end = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_END) : -1;
    int written = writeBytes(buffer, offset, count);
    // A part of a record glued to the next one would spoil both: a write that
    // stops short takes back what it wrote. Should that fail as well, the
    // caller still hears of the failed write.
    if (written < 0 && end >= 0 && ::ftruncate(fd_, end) != 0) {
        written = -1;
    }
    return written;
}

int FileWriter::open(const String& path) {
    return openWith(path, O_WRONLY | O_CREAT | O_TRUNC);
}

int FileWriter::write(const uint8_t* buffer, int offset, int count) {
    return writeBytes(buffer, offset, count);
}

int FileSize(const String& path) {
    int fd = openFile(osPath(path), O_RDONLY);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= INT_MAX;
    ::close(fd);
    return ok ? static_cast<int>(st.st_size) : -1;
}

int64_t FileLength(const String& path) {
    int fd = openFile(osPath(path), O_RDONLY);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return ok ? static_cast<int64_t>(st.st_size) : -1;
}

int FileCreateNew(const String& path) {
    int fd = openFile(osPath(path), O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
        return errno == EEXIST ? -2 : -1;
    }
    ::close(fd);
    return 0;
}

int FileCopy(const String& from, const String& to) {
    return copyReplacing(from, to);
}

int FileMove(const String& from, const String& to) {
    std::string source = osPath(from);
    std::string target = osPath(to);
    struct stat st;
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || isReadOnlyTarget(target)) {
        return -1;
    }
    // The source's data reaches the disk before its name replaces the target,
    // so a crash leaves the old target or the new one, never an empty file.
    int fd = openFile(source, O_RDONLY);
    if (fd < 0) {
        return -1;
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(source.c_str(), target.c_str()) == 0) {
        syncFolder(SystemFolderOf(target));
        return 0;
    }
    if (errno != EXDEV || copyReplacing(from, to) != 0) {
        return -1;
    }
    ::unlink(source.c_str());
    return 0;
}

int FileDelete(const String& path) {
    return ::unlink(osPath(path).c_str()) == 0 ? 0 : -1;
}

int FileIsNewer(const String& a, const String& b) {
    struct stat sa;
    struct stat sb;
    if (::stat(osPath(a).c_str(), &sa) != 0 || ::stat(osPath(b).c_str(), &sb) != 0) {
        return -1;
    }
    if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec) {
        return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec ? 1 : 0;
    }
    return sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec ? 1 : 0;
}

String SafeFileName(const String& text) {
    if (text.isEmpty()) {
        return String("_");
    }
    std::u16string out = text.units();
    bool leading = true;
    for (size_t i = 0; i < out.size(); ++i) {
        char16_t u = out[i];
        leading = leading && u == u'.';
        if (leading || !isSafeUnit(u) || IsLoneSurrogate(out, i)) {
            out[i] = u'_';
        }
    }
    return String(out.data(), static_cast<int>(out.size()));
}

String FileNameFromSystem(const std::string& bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        uint32_t cp = 0;
        const int length = b < 0x80 ? 0 : ValidSequence(bytes, i, cp);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
        } else if (length == 0) {
            out += static_cast<char16_t>(kByteEscape + b);
            ++i;
        } else {
            Utf8Accumulator::emitCodePoint(cp, [&](char16_t u) { out += u; });
            i += static_cast<size_t>(length);
        }
    }
    return String(out.data(), static_cast<int>(out.size()));
}

std::string SystemPath(const String& path) {
    const std::u16string& units = path.units();
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= kByteEscape + 0x80 && cp <= kByteEscape + 0xFF) {
            out += static_cast<char>(cp - kByteEscape);
            continue;
        }
        uint8_t encoded[4];
        out.append(reinterpret_cast<const char*>(encoded),
                   static_cast<size_t>(EncodeUtf8(cp, encoded)));
    }
    return out;
}

String ShownFileName(const String& name) {
    std::u16string out = name.units();
    for (size_t i = 0; i < out.size(); ++i) {
        if (IsLoneSurrogate(out, i)) {
            out[i] = 0xFFFD;
        }
    }
    return String(out.data(), static_cast<int>(out.size()));
}

int MaxFileNameBytes(const String& folder) {
    const long most = ::pathconf(osPath(folder).c_str(), _PC_NAME_MAX);
    return most > 0 && most < INT_MAX ? static_cast<int>(most) : kDefaultMaxFileNameBytes;
}

String FitFileName(const String& name, int maxBytes, const String& mark) {
    const int dot = ExtensionStart(name);
    String stem = name.substring(0, dot);
    const String tail = mark + name.substring(dot);
    const size_t room = static_cast<size_t>(std::max(0, maxBytes));
    const size_t tailBytes = SystemPath(tail).size();
    size_t stemBytes = SystemPath(stem).size();
    int end = stem.length();
    while (end > 0 && stemBytes + tailBytes > room) {
        int cut = end - 1;
        if (cut > 0 && IsLow(stem.charAt(cut)) && IsHigh(stem.charAt(cut - 1))) {
            --cut;
        }
        stemBytes -= SystemPath(stem.substring(cut, end)).size();
        end = cut;
    }
    return stem.substring(0, end) + tail;
}

int ListDirectory(const String& folder, std::vector<String>& out) {
    return ListFolder(folder, out) == 0 && !out.empty() ? 0 : -1;
}

bool ReadFolderStamp(const String& folder, FolderStamp& out) {
    struct stat st;
    if (::stat(osPath(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    constexpr int64_t Billion = 1'000'000'000;
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    out.modifiedNs = int64_t{st.st_mtim.tv_sec} * Billion + st.st_mtim.tv_nsec;
    out.changedNs = int64_t{st.st_ctim.tv_sec} * Billion + st.st_ctim.tv_nsec;
    return true;
}

int ListFolder(const String& folder, std::vector<String>& out) {
    out.clear();
    std::string path = osPath(folder);
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return -1;
    }
    std::vector<String> folders;
    std::vector<String> files;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const String text = FileNameFromSystem(name);
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder) {
            folders.push_back(text + u'/');
        } else {
            files.push_back(text);
        }
    }
    ::closedir(dir);
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    out = std::move(folders);
    out.insert(out.end(), files.begin(), files.end());
    return 0;
}
