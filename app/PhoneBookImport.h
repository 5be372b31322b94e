#pragma once

#include <vector>

#include "data/PhoneBookEntry.h"

class ContactRecords;

// The user's own address book in the contact list: every phone number of
// every address-book contact becomes a phone contact (kind 8) under its
// digits at the calling service, named after the address-book contact and
// with the number and its destination as status text. Hiding the address
// book keeps the records but marks them hidden (subscription 4), so the
// next rebuild of the lists leaves them out; showing it again marks them
// shown (3). GUI thread only.
class PhoneBookImport {
  public:
    // The main form's importPhoneBook: nothing when show is what was last
    // applied (false at first); otherwise reads the address book and puts
    // its numbers into contacts, shown or hidden.
    void apply(bool show, ContactRecords& contacts);
    bool shown() const { return shown_; }

    // The same from entries already read, whatever was applied before.
    static void Import(const std::vector<PhoneBookEntry>& entries, bool show,
                       ContactRecords& contacts);
    // The name an address-book contact is shown under.
    static String EntryName(const PhoneBookEntry& entry);
    // The digits a number is stored under: its decimal digits with a
    // leading "00" dropped; empty when it has none.
    static String NumberDigits(const String& number);

  private:
    bool shown_ = false;  // GUI thread
};
