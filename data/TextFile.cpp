#include "data/TextFile.h"

#include "foundation/Files.h"
#include "foundation/LineReader.h"

bool ForEachTrimmedLine(const String& path, const std::function<void(const String&)>& line) {
    LineReader reader(1024);
    if (reader.Open(path) != 0) {
        return false;
    }
    String text;
    while (reader.ReadLine(text)) {
        line(text.trim());
    }
    return true;
}

bool WriteTextFile(const String& path, const String& text) {
    std::string bytes = text.toUtf8Bytes();
    FileWriter file;
    return file.open(path) == 0 &&
           file.write(reinterpret_cast<const uint8_t*>(bytes.data()), 0,
                      static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}
