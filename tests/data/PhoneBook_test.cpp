// support: foundation/TempFolder
#include <gtest/gtest.h>

#include "data/PhoneBook.h"
#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::vector<std::string> Numbers(const PhoneBookEntry& entry) {
    std::vector<std::string> out;
    for (const String& number : entry.numbers) {
        out.push_back(number.toUtf8Bytes());
    }
    return out;
}

// Cards in the forms address books export: 3.0 with typed numbers and a
// folded line, 2.1 with bare types and quoted-printable names, 4.0 with tel:
// URIs, a card without numbers and a company card without a name.
const char* const Export =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "N:Doe;Jane;;;\r\n"
    "FN:Jane Doe\r\n"
    "ORG:Acme\\, Inc.;Sales\r\n"
    "TEL;TYPE=HOME,VOICE:+1 555 0100\r\n"
    "TEL;TYPE=WORK,FAX:+1 555 0199\r\n"
    "item1.TEL;TYPE=WORK:+1 555\r\n"
    "  0111\r\n"
    "TEL;TYPE=CELL:+1 555 0123\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\n"
    "VERSION:2.1\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=\n"
    "=BCrgen\n"
    "TEL;HOME:030 1234\n"
    "TEL;CELL;PREF:0170 5555\n"
    "END:VCARD\n"
    "BEGIN:VCARD\r\n"
    "VERSION:4.0\r\n"
    "FN:Solo Name\r\n"
    "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+44-7700-900123\r\n"
    "TEL:+44 20 7946 0000\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "N:Nobody;Without;;;\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "ORG:Pizza Place\r\n"
    "TEL;TYPE=WORK:555-PIZZA\r\n"
    "END:VCARD\r\n";

TEST(PhoneBook, ReadsEveryCardWithMobileNumbersFirst) {
    std::vector<PhoneBookEntry> entries = ParseVCards(Export);
    ASSERT_EQ(entries.size(), 5u);

    EXPECT_EQ(entries[0].firstName, String("Jane"));
    EXPECT_EQ(entries[0].lastName, String("Doe"));
    EXPECT_EQ(entries[0].company, String("Acme, Inc."));
    EXPECT_EQ(Numbers(entries[0]),
              (std::vector<std::string>{"+1 555 0123", "+1 555 0111", "+1 555 0100"}));

    EXPECT_EQ(entries[1].firstName.toUtf8Bytes(), "J\xC3\xBCrgen");
    EXPECT_EQ(entries[1].lastName.toUtf8Bytes(), "M\xC3\xBCller");
    EXPECT_EQ(Numbers(entries[1]), (std::vector<std::string>{"0170 5555", "030 1234"}));

    EXPECT_EQ(entries[2].firstName, String("Solo Name"));
    EXPECT_EQ(entries[2].lastName, String(""));
    EXPECT_EQ(Numbers(entries[2]),
              (std::vector<std::string>{"+44-7700-900123", "+44 20 7946 0000"}));

    EXPECT_TRUE(entries[3].numbers.empty());
    EXPECT_EQ(entries[4].company, String("Pizza Place"));
    EXPECT_EQ(entries[4].firstName, String(""));
}

TEST(PhoneBook, BrokenInputGivesWhatCanBeRead) {
    // No END, a line without colon, a card nested in a card, text outside cards.
    std::vector<PhoneBookEntry> entries = ParseVCards(
        "TEL:1\r\nBEGIN:VCARD\r\nnonsense\r\nN:A;B\r\nAGENT:BEGIN:VCARD\r\nBEGIN:VCARD\r\n"
        "TEL:999\r\nEND:VCARD\r\nTEL:2\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:C\r\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].lastName, String("A"));
    EXPECT_EQ(Numbers(entries[0]), (std::vector<std::string>{"2"}));
    EXPECT_TRUE(ParseVCards("").empty());
}

TEST(PhoneBook, WithoutAFileThePhoneBookIsEmpty) {
    TempFolder folder;
    std::vector<PhoneBookEntry> entries(1);
    ReadPhoneBook(entries);
    EXPECT_TRUE(entries.empty());

    folder.write("contacts.vcf", Export);
    ReadPhoneBook(entries);
    EXPECT_EQ(entries.size(), 5u);

    folder.write("other.vcf", "BEGIN:VCARD\r\nN:X;Y\r\nEND:VCARD\r\n");
    SetPhoneBookFile(folder.file("other.vcf"));
    ReadPhoneBook(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].lastName, String("X"));
    SetPhoneBookFile(String());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
