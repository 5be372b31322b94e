/*
 * Passes the account page's fields to the account rules and writes the outcome to the settings
 * file. Checking and storing convert the fields the same way and use the same prefix lookup, so
 * both judge the same entry.
 */
#include "app/StartupAccountHost.h"

#include <filesystem>

#include "app/AccountCheck.h"
#include "app/MainForm.h"
#include "data/DestPrefixes.h"
#include "data/SettingsFile.h"
#include "foundation/Folders.h"
#include "gui/LangTable.h"

namespace {

AccountEntry Entry(const AccountFields& fields) {
    return AccountEntry{fields.type, fields.username, fields.password, fields.confirmation,
                        fields.phone};
}

}  // namespace

bool HasLanguageFile(const String& code) {
    // With an error code, exists does not throw for a failed lookup; it answers false.
    std::error_code error;
    return std::filesystem::exists((LangFolder() + code + ".txt").toUtf8Bytes(), error);
}

AccountNote StartupAccountHost::check(const AccountFields& fields) {
    const AccountProblem problem = CheckAccount(Entry(fields), LongestDestPrefix);
    return AccountNote{problem.langId, problem.row};
}

void StartupAccountHost::store(const AccountFields& fields) {
    const String language = StoreAccount(Entry(fields), LongestDestPrefix, HasLanguageFile);
    // An empty answer keeps the language in use; the settings are saved either way.
    if (!language.isEmpty()) {
        LoadLanguage(language);
    }
    SaveSettings();
}

void StartupAccountHost::addTrafficCounters() {
    if (TheApplication != nullptr) {
        TheApplication->connector().addTrafficCounters();
    }
}
