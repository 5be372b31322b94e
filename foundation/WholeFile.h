#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/String.h"

// How a whole-file write ended: ok(), or the step that failed and the
// system's error number, for the caller's diagnostic line.
struct WriteResult {
    const char* step = nullptr;  // null when the new file is in place
    int error = 0;

    bool ok() const { return step == nullptr; }
    // "write: No space left on device"; empty when ok().
    std::string reason() const;
    // ok(); a failure is also told on the diagnostic output as
    // "<operation> <path> not written, <reason>".
    bool report(const char* operation, const String& path) const;
};

// Every file the program writes whole (settings, caches, lists, copies) goes
// through this writer, so that no failure can leave a half-written file: the
// bytes go to a temporary file beside the target, which is flushed to the
// disk and then renamed over the target in one step; the folder is flushed
// after, so the rename outlives a power cut. Until commit() succeeds the
// target is exactly as it was, and a writer dropped without a commit removes
// its temporary. A target that exists with every write bit cleared is
// read-only and is never replaced.
class WholeFileWriter {
  public:
    // mode: the permission bits of the new file (the umask applies; 0600
    // keeps it private even while it is written). temporary: the
    // temporary's path; empty gives a fresh name beside path.
    explicit WholeFileWriter(const String& path, int mode = 0666,
                             const String& temporary = String());
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // Appends the bytes to the new content; false once any step has failed.
    bool write(const uint8_t* bytes, std::size_t count);
    // Puts the new file in place; the result of the first failed step.
    WriteResult commit();

  private:
    void fail(const char* step, int error);

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
    WriteResult result_;
};

// The whole file in one call.
WriteResult WriteWholeFile(const String& path, const std::string& bytes, int mode = 0666,
                           const String& temporary = String());
