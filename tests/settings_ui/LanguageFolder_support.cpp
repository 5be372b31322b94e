#include "tests/settings_ui/LanguageFolder_support.h"

#include <filesystem>
#include <vector>

#include "foundation/Folders.h"
#include "gui/LangTable.h"
#include "tests/gui/GuiFixture_support.h"

namespace fs = std::filesystem;

const std::map<int, std::string> ArabicTexts = {
    {1, "رجوع"},           {5, "اختيار"},          {43, "القائمة"},
    {44, "الإعدادات"},     {84, "الخطوط"},         {89, "الأصوات"},
    {141, "جهات الاتصال"}, {143, "المحادثة"},      {164, "الإجراءات"},
    {187, "اللغة"},        {251, "متصل"},          {344, "الحساب"},
    {345, "الاتصال"},      {375, "أخرى"},          {452, "المكالمات"},
    {522, "السجل"},        {531, "الصور الرمزية"}, {542, "الحالة"},
    {552, "الإشعارات"},
};
const std::map<int, std::string> RussianTexts = {{44, "Настройки"}, {187, "Язык"}};

namespace {

std::string WithTexts(const std::string& english, const std::map<int, std::string>& texts) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = english.find("\r\n", from)) != std::string::npos; from = end + 2) {
        lines.push_back(english.substr(from, end - from));
    }
    lines.push_back(english.substr(from));
    for (const auto& [id, text] : texts) {
        lines.at(id) = text;
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
    }
    return out;
}

}  // namespace

LanguageFolder::LanguageFolder(const std::string& root) : root_(root) {
    const std::string source = SourceAssets().toUtf8Bytes();
    fs::create_directories(root_ + "lang");
    for (const char* shared : {"images", "sounds", "smiles"}) {
        fs::create_directory_symlink(source + shared, root_ + shared);
    }
    const std::string english = ReadFile(source + "lang/en.txt");
    WriteFile(root_ + "lang/en.txt", english);
    WriteFile(root_ + "lang/ar.txt", WithTexts(english, ArabicTexts));
    WriteFile(root_ + "lang/ru.txt", WithTexts(english, RussianTexts));
    WriteFile(root_ + "lang.txt", "ru\tРусский\r\nen\tEnglish\r\nar\tالعربية\r\n");
    UnloadLanguage();
    SetAssetsFolder(String::fromUtf8Bytes(root_));
    LoadLanguage("en");
}

LanguageFolder::~LanguageFolder() {
    UnloadLanguage();
    SetAssetsFolder(SourceAssets());
    LoadLanguage("en");
}
