#pragma once

#include <string>
#include <vector>

#include "data/PhoneBookEntry.h"
#include "foundation/String.h"

// The user's own address book, read from a vCard file (versions 2.1, 3.0 and
// 4.0, the form address books export): one entry per card, in file order,
// with its telephone numbers mobile first, then work, home and the others
// (fax and pager numbers are left out). GUI thread only.

// The file ReadPhoneBook reads: the one set by SetPhoneBookFile, else
// "contacts.vcf" in the user folder.
String PhoneBookFile();
// The empty text goes back to the default.
void SetPhoneBookFile(const String& path);

// Fills entries with the cards of PhoneBookFile(); empty when there is no
// such file or it cannot be read. Nothing is reported.
void ReadPhoneBook(std::vector<PhoneBookEntry>& entries);
void ReadPhoneBookFile(const String& path, std::vector<PhoneBookEntry>& entries);

// The cards of a vCard text in UTF-8; malformed lines are skipped.
std::vector<PhoneBookEntry> ParseVCards(const std::string& bytes);
