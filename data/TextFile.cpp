/*
 * Reads small text files line by line, splits their key and value lines, and writes them back as
 * UTF-8.
 */
#include "data/TextFile.h"

#include "foundation/LineReader.h"
#include "foundation/StringUtil.h"

bool ForEachTrimmedLine(const String& path, const std::function<void(const String&)>& line) {
    LineReader reader(1024);
    if (reader.Open(path) != 0) {
        return false;
    }
    String text;
    while (reader.ReadLine(text)) {
        // Blank lines reach the callback too, as empty texts, so it has to deal with them.
        line(text.trim());
    }
    return true;
}

bool SplitTabLine(const String& line, String& key, String& value) {
    int tab = line.indexOf("\t");
    if (tab < 0) {
        return false;
    }
    // Further TABs inside the line stay part of the value.
    key = line.substring(0, tab).trim();
    value = line.substring(tab + 1).trim();
    return !key.isEmpty() && !value.isEmpty();
}

WriteResult WriteTextFile(const String& path, const String& text) {
    return WriteWholeFile(path, text.toUtf8Bytes());
}

String TemporaryPathFor(const String& path) {
    return path + "." + RandomAlphanumeric(8) + ".tmp";
}
