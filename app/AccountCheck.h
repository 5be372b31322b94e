#pragma once

#include <functional>

#include "foundation/String.h"

// The account types of the account page, in the order of its type list.
extern const char* const kAccountTypes[5];
constexpr const char* kAccountRegisterOwn = "Register new Zelvorant account";

// What the account page holds when the user confirms it.
struct AccountEntry {
    String type;
    String username;
    String password;
    String confirmation;
    String phone;  // as typed
};

// The first thing wrong with an entry: the language string of the note, the
// field it goes under and the content row to select; langId 0 when none.
struct AccountProblem {
    enum Field { None, UserName, Password, Confirmation, Phone };
    int langId = 0;
    Field field = None;
    int row = 0;
};

// The longest known number prefix of a phone number's digits; empty when
// none is known.
using PrefixLookup = std::function<String(const String& digits)>;

// Whether the user name makes an address for the type; a name without '@'
// is completed with the type's domain (none for a plain Jabber account).
bool AccountUserNameAcceptable(const String& type, const String& username);
AccountProblem CheckAccount(const AccountEntry& entry, const PrefixLookup& prefixOf);

// Stores a checked entry in the settings (a new account forgets the server
// and the token of the old one). At the first run a Russian number switches
// the language; the file to load for it is the answer (English when the
// language has no file), empty when the language stays.
String StoreAccount(const AccountEntry& entry, const PrefixLookup& prefixOf,
                    const std::function<bool(const String&)>& hasLanguageFile);
