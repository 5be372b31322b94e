#include "tests/foundation/TempFolder_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "foundation/Folders.h"

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = String::fromUtf8Bytes(pattern + "/");
    SetUserFolder(path_);
}

TempFolder::~TempFolder() {
    SetUserFolder(String());
    std::error_code ignored;
    std::filesystem::remove_all(path_.toUtf8Bytes(), ignored);
}

void TempFolder::write(const char* name, const std::string& bytes) const {
    std::ofstream out(file(name).toUtf8Bytes(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempFolder::read(const char* name) const {
    std::ifstream in(file(name).toUtf8Bytes(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
