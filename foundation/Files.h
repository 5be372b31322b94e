#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Streams.h"
#include "foundation/String.h"

// Raw byte access to the program's files. Paths are Strings with '/' as the
// separator; text files are UTF-8 and go through LineReader and its kin.
// Every result is 0 or a count for success and -1 for failure.

// The open file shared by the four file classes. Constructed closed; owns its
// handle and closes it on destruction.
class File {
  public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    void close();
    bool isOpen() const { return fd_ >= 0; }

  protected:
    // Closes any open handle, then opens path with the open(2) flags; 0 or -1.
    // mode: the permission bits of a file it creates (the umask applies).
    int openWith(const String& path, int flags, int mode = 0666);
    // All count bytes at the file's position (the end, when appending):
    // count, or -1 on failure or when not open.
    int writeBytes(const uint8_t* buffer, int offset, int count);
    int fd_ = -1;
};

// Reads a file from its start.
class FileReader : public File, public InputStream {
  public:
    // An existing regular file, opened for reading; 0 or -1.
    int open(const String& path);
    // Up to count bytes into buffer + offset: their number, 0 at the end of
    // the file, -1 on failure or when not open.
    int read(uint8_t* buffer, int offset, int count);
    int Read(uint8_t* buffer, int offset, int count) override {
        return read(buffer, offset, count);
    }
};

// Reads a file backwards from its end, one block at a time; each read returns
// the bytes just before those returned last, in file order.
class FileTailReader : public File {
  public:
    int open(const String& path);
    // Up to count bytes ending where the previous read began: their number,
    // or -1 when not open, at the start of the file, or on failure.
    int read(uint8_t* buffer, int offset, int count);
    // The bytes not returned yet: those before the last read's.
    int64_t position() const { return position_; }

  private:
    int64_t position_ = 0;  // bytes before this index have not been returned yet
};

// Appends to a file, creating it when missing.
class FileAppender : public File {
  public:
    // A new file gets the mode's permission bits (the umask applies); a
    // private mode (no bits for others) also takes from an existing file the
    // bits the mode lacks.
    int open(const String& path, int mode = 0666);
    // count when all bytes were written at the end of the file, else -1
    // with the file cut back to its length before the call.
    int write(const uint8_t* buffer, int offset, int count);
};

// Writes a file that starts empty (a received file, written as it arrives;
// a file written whole at once goes through WholeFileWriter instead).
class FileWriter : public File {
  public:
    // Creates the file or empties an existing one; 0 or -1.
    int open(const String& path);
    // count when all bytes were written, else -1.
    int write(const uint8_t* buffer, int offset, int count);
};

// Size in bytes of a readable regular file; -1 when it cannot be opened or is
// larger than a signed 32-bit count.
int FileSize(const String& path);
// FileSize without the 32-bit limit.
int64_t FileLength(const String& path);
// Creates path as an empty file only when nothing exists under that name
// (no link is followed): 0, -2 when the name is taken, -1 on another failure.
int FileCreateNew(const String& path);

// Copies from onto to through a WholeFileWriter: the target is either its
// old self or a full copy, never half written. 0 or -1; a target marked
// read-only is not replaced.
int FileCopy(const String& from, const String& to);

// Moves from onto to, replacing an existing target in one step (a rename, or
// a copy and a rename across file systems). The source is deleted only once
// the target holds its content; on failure both files stay as they were.
// 0 or -1; a target marked read-only is not replaced.
int FileMove(const String& from, const String& to);

int FileDelete(const String& path);

// 1 when a was last written later than b, 0 when not, -1 when either file
// cannot be read.
int FileIsNewer(const String& a, const String& b);

// Names the system gives that are not UTF-8 (a folder from an older system
// or another locale) are still names of files the user may open. Such a
// name's text holds each byte that is not part of valid UTF-8 as a lone
// surrogate, U+DC80 to U+DCFF; a path's bytes for the system turn them back
// into those bytes, so the text names the file it came from. The screen
// shows a lone surrogate as the replacement character.
String FileNameFromSystem(const std::string& bytes);
std::string SystemPath(const String& path);
// The folder of a system path with its final '/', or "." for a bare name.
std::string SystemFolderOf(const std::string& path);
// The name with each lone surrogate as U+FFFD: for a name that leaves the
// device (the name a file is offered under), where it must be UTF-8.
String ShownFileName(const String& name);

// The longest name, in bytes, that the file system of the folder takes
// (kDefaultMaxFileNameBytes when it does not say).
constexpr int kDefaultMaxFileNameBytes = 255;
int MaxFileNameBytes(const String& folder);
// The name with mark put before its extension, shortened where it must be
// so that its bytes for the system are at most maxBytes: the part before
// the extension loses its end, never half a character. The extension is the
// part from the first dot after the name's first character that leaves at
// most 32 bytes ("photo.tar.gz" has ".tar.gz"); none when no dot does.
String FitFileName(const String& name, int maxBytes, const String& mark = String());

// The text made safe as one file name: space, '"', '*', '/', ':', '<', '>',
// '?', '\', '|', control characters, direction controls, the characters of
// U+FFFF and below that the gate of others' words would not show as they
// are (OutsideCharacterKind) and lone surrogates become '_', and so do leading dots, so that no
// nick or JID can name a hidden file, the folder itself or its parent, nor show a name other than
// its own. The empty text gives "_".
String SafeFileName(const String& text);

// The marks and overrides that change the direction of the text around
// them (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069): in a
// file name "photo<U+202E>gnp.exe" shows as "photoexe.png".
bool IsDirectionControl(char16_t u);

// Lists folder (ending in '/'): its sub-folders as names ending in '/', then
// its files, each group in String order, names as FileNameFromSystem gives
// them. 0, or -1 with the list empty when the folder cannot be listed or is
// empty.
int ListDirectory(const String& folder, std::vector<String>& out);
// ListDirectory, but an empty folder is listed (0 with the list empty): -1
// only when the folder cannot be listed.
int ListFolder(const String& folder, std::vector<String>& out);

// What tells one state of a folder's list of names from another: the
// folder's identity and the times its entries last changed. Equal stamps
// mean the same names, unless a change came within the file system's clock
// step of the stamp before.
struct FolderStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FolderStamp&) const = default;
};
// false when the folder cannot be read.
bool ReadFolderStamp(const String& folder, FolderStamp& out);
