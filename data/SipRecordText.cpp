/*
 * Turns the calling service's reply lines into accounts, dial plans and provider names, and writes
 * accounts and plans back as the same kind of text. The list readers go through RecordLines, which
 * drops lines that are too short, and then pick fields by position; both writers go through
 * Record. NewRecordId works on the raw reply instead. Values are written unescaped, so a text has
 * to pass FitsRecordField before it goes into a record.
 */
#include "data/SipRecordText.h"

#include "data/SettingsKeys.h"
#include "foundation/StringUtil.h"

namespace {

bool Flag(const String& field) {
    return field == String("1");
}

String FlagText(bool on) {
    return on ? String("1") : String("0");
}

// The fields of every line that has at least minFields of them.
std::vector<std::vector<String>> RecordLines(const String& reply, size_t minFields) {
    std::vector<std::vector<String>> records;
    for (const String& line : SplitString(reply, "\n")) {
        std::vector<String> fields = SplitString(line, ";");
        // Callers index the fields without checking, so minFields has to be above the highest
        // index they read: SipAccountsFromReply asks for 10 and reads up to f[9].
        if (fields.size() >= minFields) {
            records.push_back(std::move(fields));
        }
    }
    return records;
}

// Each field followed by ";".
String Record(std::initializer_list<String> fields) {
    String text;
    for (const String& field : fields) {
        text += field;
        text += ";";
    }
    return text;
}

}  // namespace

std::vector<SipAccount> SipAccountsFromReply(const String& reply) {
    std::vector<SipAccount> accounts;
    for (const std::vector<String>& f : RecordLines(reply, 10)) {
        SipAccount a;
        a.id = LeadingInteger(f[0]);
        a.userName = f[1];
        a.server = f[2];
        a.port = LeadingInteger(f[3]);
        a.password = f[4];
        a.enabled = Flag(f[5]);
        a.numberText = f[6];
        a.optionFlag = Flag(f[7]);
        a.status = f[8];
        a.statusDetail = f[9];
        accounts.push_back(std::move(a));
    }
    return accounts;
}

std::vector<DialPlan> DialPlansFromReply(const String& reply) {
    std::vector<DialPlan> plans;
    for (const std::vector<String>& f : RecordLines(reply, 8)) {
        DialPlan p;
        p.number = LeadingInteger(f[0]);
        p.pattern = f[1];
        p.provider = f[2];
        p.enabled = Flag(f[3]);
        p.extraNumber = LeadingInteger(f[4]);
        p.extraText = f[5];
        p.id = LeadingInteger(f[6]);
        p.optionFlag = Flag(f[7]);
        plans.push_back(std::move(p));
    }
    return plans;
}

std::vector<String> ProviderNamesFromReply(const String& reply) {
    std::vector<String> names;
    for (const std::vector<String>& f : RecordLines(reply, 2)) {
        names.push_back(f[0]);
    }
    return names;
}

bool ReplyListsSipServer(const String& reply, const String& server) {
    // Only the third field is read, but a line with fewer than nine fields never counts as a
    // match, even if its third field equals server.
    for (const std::vector<String>& f : RecordLines(reply, 9)) {
        if (f[2] == server) {
            return true;
        }
    }
    return false;
}

int32_t NewRecordId(const String& reply) {
    return LeadingInteger(TextBetween(reply, "id=", ";"));
}

String SipAccountText(const SipAccount& a) {
    // Starting from an empty String appends the number as text. The id goes last here, though it
    // comes first in a reply line, so this text does not read back through SipAccountsFromReply.
    return Record({a.userName, a.server, String() + a.port, a.password, FlagText(a.enabled),
                   a.numberText, FlagText(a.optionFlag), String() + a.id});
}

String DialPlanText(const DialPlan& p) {
    return Record({String() + p.number, p.pattern, p.provider, FlagText(p.enabled),
                   String() + p.extraNumber, p.extraText, String() + p.id, FlagText(p.optionFlag)});
}

bool FitsRecordField(const String& text) {
    return text.indexOf(";") < 0 && text.indexOf("\n") < 0 && text.indexOf("\r") < 0;
}
