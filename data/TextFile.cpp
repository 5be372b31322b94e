#include "data/TextFile.h"

#include "foundation/Files.h"
#include "foundation/LineReader.h"
#include "foundation/StringUtil.h"

namespace {

bool WriteBytes(const String& path, const std::string& bytes) {
    FileWriter file;
    return file.open(path) == 0 &&
           file.write(reinterpret_cast<const uint8_t*>(bytes.data()), 0,
                      static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

}  // namespace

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

bool SplitTabLine(const String& line, String& key, String& value) {
    int tab = line.indexOf("\t");
    if (tab < 0) {
        return false;
    }
    key = line.substring(0, tab).trim();
    value = line.substring(tab + 1).trim();
    return !key.isEmpty() && !value.isEmpty();
}

bool WriteTextFile(const String& path, const String& text) {
    return WriteBytes(path, text.toUtf8Bytes());
}

String TemporaryPathFor(const String& path) {
    return path + "." + RandomAlphanumeric(8) + ".tmp";
}

bool ReplaceFile(const String& path, const std::string& bytes) {
    String temporary = TemporaryPathFor(path);
    if (WriteBytes(temporary, bytes) && FileMove(temporary, path) == 0) {
        return true;
    }
    FileDelete(temporary);
    return false;
}
