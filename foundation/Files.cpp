#include "foundation/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "foundation/WholeFile.h"

namespace {

std::string osPath(const String& path) {
    return path.toUtf8Bytes();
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

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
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
            return u >= 0x20 && !IsDirectionControl(u);
    }
}

}  // namespace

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
        syncFolder(folderOf(target));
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
    String out(text);
    bool leading = true;
    for (int i = 0; i < out.length(); ++i) {
        char16_t u = out.charAt(i);
        leading = leading && u == u'.';
        if (leading || !isSafeUnit(u)) {
            out.replace(i, i + 1, String(u'_'));
        }
    }
    return out;
}

int ListDirectory(const String& folder, std::vector<String>& out) {
    return ListFolder(folder, out) == 0 && !out.empty() ? 0 : -1;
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
        const String text = String::fromUtf8Bytes(name);
        if (name == "." || name == ".." || text.toUtf8Bytes() != name) {
            continue;
        }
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
