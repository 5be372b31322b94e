#pragma once

#include <string>

#include "foundation/String.h"

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes; it is also made the program's user folder for
// its lifetime, so nothing a test writes lands in the real one.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, ending in '/'.
    const String& path() const { return path_; }
    // path() + name.
    String file(const char* name) const { return path_ + name; }
    // Creates path() + name holding the bytes.
    void write(const char* name, const std::string& bytes) const;
    // The bytes of path() + name; empty when missing.
    std::string read(const char* name) const;

  private:
    String path_;
};
