#pragma once

#include <map>
#include <string>

// Texts of the fixture's Arabic and Russian files; every other line is the
// English one. The Arabic file covers the settings menu and what the main
// form's contact list shows (soft keys, contacts tab, own status).
extern const std::map<int, std::string> ArabicTexts;
extern const std::map<int, std::string> RussianTexts;

// An assets folder whose language list adds "ar" and "ru" to the delivered
// English, in use with English loaded while it lives; the pictures are the
// delivered ones. Its end puts the delivered assets and English back.
class LanguageFolder {
  public:
    // root ends in '/'.
    explicit LanguageFolder(const std::string& root);
    ~LanguageFolder();
    LanguageFolder(const LanguageFolder&) = delete;
    LanguageFolder& operator=(const LanguageFolder&) = delete;

  private:
    std::string root_;
};
