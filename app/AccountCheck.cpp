#include "app/AccountCheck.h"

#include "app/UpdateCheck.h"
#include "data/Settings.h"
#include "foundation/Jid.h"
#include "foundation/StringUtil.h"
#include "net/Endpoints.h"

const char* const kAccountTypes[5] = {"Gizmo Project", "Google Talk", "Jabber", "Zelvorant",
                                      kAccountRegisterOwn};

namespace {

bool OwnService(const String& type) {
    return type == String("Zelvorant") || type == String(kAccountRegisterOwn);
}

}  // namespace

bool AccountUserNameAcceptable(const String& type, const String& username) {
    const int at = username.indexOf("@");
    const String node = at < 0 ? username : username.substring(0, at);
    String domain = at < 0 ? String() : username.substring(at + 1);
    const String own = Endpoints::Get("ProductDomain");
    if (!domain.isEmpty() && OwnService(type) && !(domain == own)) {
        return false;
    }
    if (domain.isEmpty()) {
        if (type == String("Google Talk")) {
            domain = Endpoints::Get("GoogleTalkDefaultDomain");
        } else if (OwnService(type)) {
            domain = own;
        } else if (type == String("Gizmo Project")) {
            domain = Endpoints::Get("GizmoDomain");
        }
    }
    return IsValidJid(node + "@" + domain);
}

AccountProblem CheckAccount(const AccountEntry& entry, const PrefixLookup& prefixOf) {
    const bool jabber = entry.type == String("Jabber");
    const bool registering = entry.type == String(kAccountRegisterOwn);
    const int phoneRow = registering ? 5 : 4;
    auto problem = [](int langId, AccountProblem::Field field, int row) {
        return AccountProblem{langId, field, row};
    };
    if (entry.username.isEmpty()) {
        return problem(jabber ? 117 : 118, AccountProblem::UserName, 2);
    }
    if (!AccountUserNameAcceptable(entry.type, entry.username)) {
        const int langId = jabber                                ? 119
                           : OwnService(entry.type)              ? 120
                           : entry.type == String("Google Talk") ? 121
                                                                 : 260;
        return problem(langId, AccountProblem::UserName, 2);
    }
    if (entry.password.isEmpty()) {
        return problem(122, AccountProblem::Password, 3);
    }
    for (int i = 0; i < entry.password.length(); ++i) {
        const String::Unit unit = entry.password.charAt(i);
        if (unit < 32 || unit > 126) {
            return problem(123, AccountProblem::Password, 3);
        }
    }
    if (registering && !(entry.confirmation == entry.password)) {
        return problem(124, AccountProblem::Confirmation, 4);
    }
    const String digits = DigitsOnly(entry.phone);
    if (digits.isEmpty()) {
        return problem(125, AccountProblem::Phone, phoneRow);
    }
    if (prefixOf(digits).isEmpty()) {
        return problem(126, AccountProblem::Phone, phoneRow);
    }
    return AccountProblem{};
}

String StoreAccount(const AccountEntry& entry, const PrefixLookup& prefixOf,
                    const std::function<bool(const String&)>& hasLanguageFile) {
    settings.username = entry.username;
    settings.password = entry.password;
    settings.account = entry.type;
    settings.phone = DigitsOnly(entry.phone);
    settings.srvHost = String();
    settings.srvPort = String();
    settings.cookie = String();
    if (settings.firstRun30016 && prefixOf(settings.phone) == String("7")) {
        settings.language = "ru";
        return StartupLanguage(settings.language, hasLanguageFile);
    }
    return String();
}
