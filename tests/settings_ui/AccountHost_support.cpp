#include "tests/settings_ui/AccountHost_support.h"

#include <filesystem>

#include "app/AccountCheck.h"
#include "data/DestPrefixes.h"
#include "data/SettingsFile.h"
#include "foundation/EventLoop.h"
#include "foundation/Folders.h"
#include "gui/LangTable.h"

namespace {

AccountEntry Entry(const AccountFields& fields) {
    return AccountEntry{fields.type, fields.username, fields.password, fields.confirmation,
                        fields.phone};
}

bool HasLanguageFile(const String& name) {
    return std::filesystem::exists((LangFolder() + name + ".txt").toUtf8Bytes());
}

}  // namespace

AccountNote AccountHost::check(const AccountFields& fields) {
    const AccountProblem problem = CheckAccount(Entry(fields), LongestDestPrefix);
    return AccountNote{problem.langId, problem.row};
}

void AccountHost::store(const AccountFields& fields) {
    ++stores;
    const String language = StoreAccount(Entry(fields), LongestDestPrefix, HasLanguageFile);
    if (!language.isEmpty()) {
        LoadLanguage(language);
    }
    SaveSettings();
}

void AccountHost::showMainForm() {
    mainForms.push_back(settings);
    if (page != nullptr && deleteAtOnce) {
        page->reset();
    } else if (page != nullptr) {
        EventLoop::current()->post([this] { page->reset(); });
    }
}
