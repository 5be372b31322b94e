#include "gui/LangTable.h"

#include <memory>
#include <vector>

#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "foundation/LineReader.h"
#include "foundation/StringUtil.h"

const char* const UndefinedString = "UNDEFINED_STRING";

namespace {

std::unique_ptr<std::vector<String>> texts;  // UI thread
std::map<String, String> languages;          // UI thread
String currentName;                          // UI thread

// "\n" written as two characters stands for a line break.
String withLineBreaks(const String& line) {
    String out;
    const std::u16string& units = line.units();
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] == u'\\' && i + 1 < units.size() && units[i + 1] == u'n') {
            out += String::Unit(u'\n');
            ++i;
        } else {
            out += String::Unit(units[i]);
        }
    }
    return out;
}

void readTexts(const String& path) {
    LineReader reader(256);
    if (reader.Open(path) != 0) {
        return;
    }
    String line;
    for (int id = 0; id < LangStringCount && reader.ReadLine(line); ++id) {
        (*texts)[id] = withLineBreaks(line);
    }
}

void readLanguageList(const String& path) {
    LineReader reader(64);
    if (reader.Open(path) != 0) {
        return;
    }
    String line;
    while (reader.ReadLine(line)) {
        int tab = line.indexOf(String(String::Unit(u'\t')));
        if (tab < 0) {
            continue;
        }
        String code = line.substring(0, tab).trim();
        String name = line.substring(tab + 1).trim();
        if (!code.isEmpty() && !name.isEmpty()) {
            languages[code] = name;
        }
    }
}

}  // namespace

void LoadLanguage(const String& name) {
    AssertGuiThread();
    if (!texts) {
        texts = std::make_unique<std::vector<String>>(LangStringCount, String(UndefinedString));
    }
    currentName = name;
    readTexts(LangFolder() + name + ".txt");
    readLanguageList(AssetsFolder() + "lang.txt");
}

String GetLangStringWithCount(int id, int count) {
    return WithCount(GetLangString(id), count);
}

String GetLangString(int id) {
    AssertGuiThread();
    if (!texts) {
        LoadLanguage(currentName);
    }
    if (id < 0 || id >= LangStringCount) {
        return String(UndefinedString);
    }
    return (*texts)[id];
}

std::map<String, String> GetLanguageList() {
    AssertGuiThread();
    if (languages.empty()) {
        LoadLanguage(currentName);
    }
    return languages;
}

String CurrentLanguage() {
    AssertGuiThread();
    return currentName;
}

void UnloadLanguage() {
    AssertGuiThread();
    texts.reset();
    languages.clear();
    currentName = String();
}
