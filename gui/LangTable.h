#pragma once

#include <map>

#include "foundation/String.h"

// The user-visible texts by id (0-839), read from one file per language in
// LangFolder() ("<name>.txt", UTF-8, CR LF line ends, line n = text of id n,
// "\n" written as backslash and 'n' for a line break), and the list of
// languages in "lang.txt" ("code<TAB>display name" per line). Nothing is ever
// reported: an id without a text gives UndefinedString. UI thread only.
constexpr int LangStringCount = 840;
extern const char* const UndefinedString;

// Reads the language's file over the table (lines beyond the last id are
// ignored; a shorter file leaves the remaining texts as they were) and adds
// the entries of the delivered "lang.txt" to the language list.
void LoadLanguage(const String& name);
// The text of id; the table is loaded with the current language first when
// it has never been.
String GetLangString(int id);
// The text of id with count in place of each "%NN%".
String GetLangStringWithCount(int id, int count);
// Language code to display name; read first when still empty.
std::map<String, String> GetLanguageList();
// The name last passed to LoadLanguage.
String CurrentLanguage();
// Forgets the table, the list and the current language.
void UnloadLanguage();
