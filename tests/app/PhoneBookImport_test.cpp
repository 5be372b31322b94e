// support: foundation/TempFolder
#include "app/PhoneBookImport.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/ContactValues.h"
#include "data/PhoneBook.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"
#include "tests/app/FakeContactRecords.h"
#include "tests/foundation/TempFolder_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// An address book as a phone exports it; the numbers cover the prefixes of
// the delivered destination table (dest.txt).
const char* const AddressBook =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Meier;Anna;;;\r\nFN:Anna Meier\r\n"
    "TEL;TYPE=CELL:+49 171 2345678\r\nTEL;TYPE=HOME:0049 30 1234567\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nORG:Pizza Roma\r\n"
    "TEL;TYPE=WORK:1234567\r\nTEL;TYPE=WORK:030 9876543\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;Jo;;;\r\nTEL;CELL:+1 (212) 555-0100\r\n"
    "TEL;HOME:call me\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Later;Anna;;;\r\nTEL;TYPE=CELL:004917 12345678\r\n"
    "END:VCARD\r\n";

// Runs the phone book import on a small vCard file and checks the contact records it leaves. The
// constructor writes AddressBook into a fresh folder, makes it the phone book file and sets the
// service domain, so a number's jid is its digits plus "@call.zel.test". The tests then switch the
// import on or off with apply() and read the result from contacts: records holds the contacts,
// changed the rows put into the lists.
class PhoneBook : public testing::Test {
  protected:
    PhoneBook() {
        Endpoints::Set("ServiceDomain", "call.zel.test");
        std::ofstream(folder.file("contacts.vcf").toUtf8Bytes(), std::ios::binary) << AddressBook;
        SetPhoneBookFile(folder.file("contacts.vcf"));
    }
    // The file choice and the endpoint live outside the fixture, so they are reset here for the
    // tests that follow in the same process.
    ~PhoneBook() override {
        SetPhoneBookFile(String());
        Endpoints::Reload();
    }
    // A missing record fails the test but still yields a blank one, so the caller can go on
    // comparing fields without dereferencing null.
    RosterItemInfo& record(const char* digits) {
        RosterItemInfo* found = contacts.findRecord(String(digits) + "@call.zel.test");
        EXPECT_NE(found, nullptr) << digits;
        static RosterItemInfo none;
        return found != nullptr ? *found : none;
    }

    TempFolder folder;
    FakeContactRecords contacts;
    PhoneBookImport import;
};

TEST_F(PhoneBook, NumbersBecomePhoneContacts) {
    import.apply(true, contacts);
    // Numbers without a known destination show this text after the number, where the others show a
    // name in brackets.
    String unknown = String(" ") + GetLangString(545);
    struct {
        const char* digits;
        const char* name;
        String status;
    } rows[] = {
        // "+49 171..." and "004917 1..." are one number: the later card names it.
        {"491712345678", "Anna Later", String("004917 12345678 (Germany - Mobile)")},
        {"49301234567", "Anna Meier", String("0049 30 1234567 (Germany)")},
        {"1234567", "Pizza Roma", String("1234567") + unknown},
        {"0309876543", "Pizza Roma", String("030 9876543") + unknown},
        {"12125550100", "Jo", String("+1 (212) 555-0100 (USA/Canada)")},
    };
    // The book has seven TEL lines: "call me" has no digits and two lines give the same number,
    // which leaves five records.
    EXPECT_EQ(contacts.records.size(), std::size(rows));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.digits);
        RosterItemInfo& r = record(row.digits);
        EXPECT_EQ(r.jid, String(row.digits) + "@call.zel.test");
        EXPECT_EQ(r.activeJid, r.jid);
        EXPECT_EQ(r.name, String(row.name));
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.kind, KindPhone);
        EXPECT_TRUE(r.voice);
        EXPECT_EQ(r.show, ShowAvailable);
        EXPECT_EQ(r.subscription, SubscriptionBoth);
    }
    // Every number's row was put into the lists, the shared one twice.
    EXPECT_EQ(contacts.changed.size(), 6u);
}

TEST_F(PhoneBook, HiddenAndShownAgainWithoutRereadingTheSameChoice) {
    import.apply(false, contacts);
    EXPECT_TRUE(contacts.records.empty());  // false was already the state

    import.apply(true, contacts);
    ASSERT_EQ(contacts.records.size(), 5u);
    // Emptied so that an entry found below can only come from the second apply(true).
    contacts.changed.clear();
    // The same choice again reads nothing: a changed address book stays unseen.
    std::ofstream(folder.file("contacts.vcf").toUtf8Bytes(), std::ios::binary)
        << "BEGIN:VCARD\r\nN:;New;;;\r\nTEL:+44 20 7946 0000\r\nEND:VCARD\r\n";
    import.apply(true, contacts);
    EXPECT_TRUE(contacts.changed.empty());
    EXPECT_EQ(contacts.records.size(), 5u);

    // The first book is put back before the choice changes, so a pass that reads the file finds
    // the same five numbers.
    std::ofstream(folder.file("contacts.vcf").toUtf8Bytes(), std::ios::binary) << AddressBook;
    import.apply(false, contacts);
    EXPECT_FALSE(import.shown());
    EXPECT_EQ(contacts.records.size(), 5u);  // kept, only hidden
    // Hiding is done through the subscription alone: the records stay and are marked as removed,
    // and showing them again turns the mark back.
    for (const auto& [key, r] : contacts.records) {
        EXPECT_EQ(r->subscription, SubscriptionRemove) << key.toUtf8Bytes();
    }
    import.apply(true, contacts);
    for (const auto& [key, r] : contacts.records) {
        EXPECT_EQ(r->subscription, SubscriptionBoth) << key.toUtf8Bytes();
    }
}

TEST_F(PhoneBook, AContactAddedByHandIsOverwritten) {
    auto own = std::make_unique<RosterItemInfo>();
    own->jid = "1234567@call.zel.test";
    own->name = "Pizza";
    own->kind = KindPhone;
    // Ownership goes to contacts; the plain pointer is kept to tell later whether the import
    // reused this very object.
    RosterItemInfo* kept = &contacts.enterRecord(std::move(own));
    import.apply(true, contacts);
    // The import fills the record already stored under the jid instead of entering a new one, so
    // pointers to it stay valid.
    EXPECT_EQ(&record("1234567"), kept);
    EXPECT_EQ(kept->name, String("Pizza Roma"));
    EXPECT_EQ(kept->status, String("1234567 ") + GetLangString(545));
}

TEST_F(PhoneBook, AnUnreadableAddressBookOnlyStoresTheChoice) {
    SetPhoneBookFile(folder.file("missing.vcf"));
    import.apply(true, contacts);
    // shown() follows the choice made, not whether the book could be read.
    EXPECT_TRUE(import.shown());
    EXPECT_TRUE(contacts.records.empty());
}

TEST(PhoneBookNames, FromTheThreeNameTexts) {
    // The organisation counts only when both name parts are empty; a single part stands without a
    // stray blank.
    struct {
        PhoneBookEntry entry;
        const char* name;
    } cases[] = {
        {{"Anna", "Meier", "ACME", {}}, "Anna Meier"},
        {{"", "Meier", "ACME", {}}, "Meier"},
        {{"Anna", "", "ACME", {}}, "Anna"},
        {{"", "", "ACME", {}}, "ACME"},
        {{"", "", "", {}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PhoneBookImport::EntryName(c.entry), String(c.name)) << c.name;
    }
    // Only a leading "+" or "00" is dropped. The bracketed 0 stays, so "+49 (0)30" gives 49030
    // while "0049 30" gives 4930.
    EXPECT_EQ(PhoneBookImport::NumberDigits("+49 (0)30"), String("49030"));
    EXPECT_EQ(PhoneBookImport::NumberDigits("0049 30"), String("4930"));
    EXPECT_EQ(PhoneBookImport::NumberDigits("030"), String("030"));
    EXPECT_EQ(PhoneBookImport::NumberDigits("n/a"), String());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
