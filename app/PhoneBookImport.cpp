#include "app/PhoneBookImport.h"

#include <memory>

#include "app/ContactRecords.h"
#include "data/ContactValues.h"
#include "data/DestPrefixes.h"
#include "data/PhoneBook.h"
#include "foundation/GuiThread.h"
#include "foundation/StringUtil.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"

namespace {

constexpr int UnknownDestinationText = 545;
// Numbers this short are local: no prefix of the table is looked up.
constexpr int LocalNumberLength = 7;

String StatusText(const String& number, const String& digits) {
    String destination;
    if (digits.length() > LocalNumberLength) {
        String prefix = LongestDestPrefix(digits);
        if (!prefix.isEmpty()) {
            destination = DestPrefixName(prefix);
        }
    }
    if (destination.isEmpty()) {
        return number + " " + GetLangString(UnknownDestinationText);
    }
    return number + " (" + destination + ")";
}

}  // namespace

void PhoneBookImport::apply(bool show, ContactRecords& contacts) {
    AssertGuiThread();
    if (show == shown_) {
        return;
    }
    shown_ = show;
    std::vector<PhoneBookEntry> entries;
    ReadPhoneBook(entries);
    Import(entries, show, contacts);
}

void PhoneBookImport::Import(const std::vector<PhoneBookEntry>& entries, bool show,
                             ContactRecords& contacts) {
    AssertGuiThread();
    String domain = Endpoints::Get("ServiceDomain").toLowerCase();
    if (domain.isEmpty()) {
        return;
    }
    for (const PhoneBookEntry& entry : entries) {
        String name = EntryName(entry);
        for (const String& number : entry.numbers) {
            String digits = NumberDigits(number);
            if (digits.isEmpty()) {
                continue;
            }
            String jid = digits + "@" + domain;
            RosterItemInfo* record = contacts.findRecord(jid);
            if (record == nullptr) {
                auto made = std::make_unique<RosterItemInfo>();
                made->jid = jid;
                record = &contacts.enterRecord(std::move(made));
            }
            record->jid = jid;
            record->activeJid = jid;
            record->name = name;
            record->status = StatusText(number, digits);
            record->kind = KindPhone;
            record->voice = true;
            record->show = ShowAvailable;
            record->subscription = show ? SubscriptionBoth : SubscriptionRemove;
            contacts.recordChanged(*record);
        }
    }
}

String PhoneBookImport::EntryName(const PhoneBookEntry& entry) {
    String name = entry.firstName;
    if (!entry.lastName.isEmpty()) {
        if (!name.isEmpty()) {
            name += " ";
        }
        name += entry.lastName;
    }
    if (name.isEmpty()) {
        name = entry.company;
    }
    return name;
}

String PhoneBookImport::NumberDigits(const String& number) {
    String digits = PhoneDigits(number);
    return digits.startsWith("00") ? digits.substring(2) : digits;
}
