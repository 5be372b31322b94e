#include "foundation/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "foundation/Files.h"
#include "foundation/StringUtil.h"

namespace {

bool isReadOnly(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

int createExclusive(const std::string& path, int mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::string WriteResult::reason() const {
    if (ok()) {
        return std::string();
    }
    return std::string(step) + ": " + std::generic_category().message(error);
}

bool WriteResult::report(const char* operation, const String& path) const {
    if (!ok()) {
        std::fprintf(stderr, "%s %s not written, %s\n", operation, path.toUtf8Bytes().c_str(),
                     reason().c_str());
    }
    return ok();
}

WholeFileWriter::WholeFileWriter(const String& path, int mode, const String& temporary)
    : target_(SystemPath(path)) {
    if (isReadOnly(target_)) {
        fail("read-only target", EACCES);
        return;
    }
    if (!temporary.isEmpty()) {
        // A fixed name may hold what an earlier, interrupted save left.
        temporary_ = SystemPath(temporary);
        ::unlink(temporary_.c_str());
        fd_ = createExclusive(temporary_, mode);
    } else {
        for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
            temporary_ = target_ + "." + RandomAlphanumeric(8).toUtf8Bytes() + ".tmp";
            fd_ = createExclusive(temporary_, mode);
            if (fd_ < 0 && errno != EEXIST) {
                break;
            }
        }
    }
    if (fd_ < 0) {
        int error = errno;
        temporary_.clear();
        fail("create", error);
    }
}

WholeFileWriter::~WholeFileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

void WholeFileWriter::fail(const char* step, int error) {
    if (result_.ok()) {
        result_.step = step;
        result_.error = error;
    }
}

bool WholeFileWriter::write(const uint8_t* bytes, std::size_t count) {
    while (result_.ok() && count > 0) {
        ssize_t n = ::write(fd_, bytes, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail("write", n < 0 ? errno : ENOSPC);
            break;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return result_.ok();
}

WriteResult WholeFileWriter::commit() {
    if (committed_ || fd_ < 0) {
        fail("commit", EBADF);
        return result_;
    }
    if (result_.ok() && ::fsync(fd_) != 0) {
        fail("sync", errno);
    }
    // close() reports a failed deferred write on some file systems.
    if (::close(fd_) != 0) {
        fail("close", errno);
    }
    fd_ = -1;
    if (!result_.ok()) {
        return result_;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail("rename", errno);
        return result_;
    }
    committed_ = true;
    // The new file is in place under its name either way; the folder's flush
    // only makes that last through a power cut, and not every file system
    // can flush a folder.
    int folder = ::open(SystemFolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return result_;
}

WriteResult WriteWholeFile(const String& path, const std::string& bytes, int mode,
                           const String& temporary) {
    WholeFileWriter writer(path, mode, temporary);
    writer.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return writer.commit();
}
