/*
 * Checks the text records exchanged with a service about SIP accounts and dial plans: one record
 * per line, fields split by ";". Replies go through the parsers, and Fields flattens each
 * resulting record to one string, so a single vector comparison covers count, order and content.
 * In the other direction the built texts are compared literally, and a dial plan is also parsed
 * back. The last test covers which texts may be placed in a field.
 */
#include "data/SipRecordText.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Base64.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The texts of an account's fields, for comparing in one line.
std::string Fields(const SipAccount& a) {
    // The empty String in front makes each + append text; an integer id added directly to "|"
    // would be pointer arithmetic. The fields follow the order of the reply, so an expected string
    // can be read off its input line.
    return (String() + a.id + "|" + a.userName + "|" + a.server + "|" + a.port + "|" + a.password +
            "|" + (a.enabled ? "1" : "0") + "|" + a.numberText + "|" + (a.optionFlag ? "1" : "0") +
            "|" + a.status + "|" + a.statusDetail)
        .toUtf8Bytes();
}

std::string Fields(const DialPlan& p) {
    return (String() + p.number + "|" + p.pattern + "|" + p.provider + "|" +
            (p.enabled ? "1" : "0") + "|" + p.extraNumber + "|" + p.extraText + "|" + p.id + "|" +
            (p.optionFlag ? "1" : "0"))
        .toUtf8Bytes();
}

TEST(SipRecordText, AccountLinesNeedTenFields) {
    // An empty piece after the last ";" is not counted, so "...;OK;" has nine pieces and is
    // dropped. With ";;x" the tenth piece is empty but present, and the eleventh is ignored. A
    // flag needs the whole field to be "1": both "yes" and "11" give false. An empty port is read
    // as 0, not as the 5060 a new SipAccount starts with.
    struct Case {
        const char* what;
        const char* reply;
        std::vector<std::string> accounts;
    } cases[] = {
        {"ten fields",
         "get_sip_providers_processed\n7;ann;sip.a.example;5061;pw;1;+44;0;OK;registered",
         {"7|ann|sip.a.example|5061|pw|1|+44|0|OK|registered"}},
        {"nine fields: no status detail",
         "get_sip_providers_processed\n7;ann;s;5060;pw;1;+;1;OK",
         {}},
        {"an empty last field written as a trailing \";\" leaves nine pieces",
         "7;ann;s;5060;pw;1;+;1;OK;",
         {}},
        {"the same with a further \";\" and text is taken",
         "7;ann;s;5060;pw;1;+;1;OK;;x",
         {"7|ann|s|5060|pw|1|+|1|OK|"}},
        {"flags are true only for \"1\"; numbers by their leading digits",
         "-3x;b;h; 70abc;;yes;;11;;d",
         {"-3|b|h|70||0||0||d"}},
        {"no digits give 0; the keyword line and blank lines add nothing",
         "get_sip_providers_processed\n\nq;u;h;;;1;;1;s;d\n",
         {"0|u|h|0||1||1|s|d"}},
        {"two accounts in reply order",
         "1;a;h;1;;1;;1;;x\n2;b;h;2;;0;;0;;y",
         {"1|a|h|1||1||1||x", "2|b|h|2||0||0||y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        for (const SipAccount& a : SipAccountsFromReply(c.reply)) {
            got.push_back(Fields(a));
        }
        EXPECT_EQ(got, c.accounts);
    }
}

TEST(SipRecordText, PlanLinesNeedEightFields) {
    // Here the record's id is the seventh field, 12 in the second row, and the first is the plan's
    // number; in an account line the id comes first.
    struct Case {
        const char* what;
        const char* reply;
        std::vector<std::string> plans;
    } cases[] = {
        {"seven fields", "getdialplans_processed\n3;+44*;Example;1;0;x;12", {}},
        {"eight fields",
         "getdialplans_processed\n3;+44*;Example;1;0;x;12;1",
         {"3|+44*|Example|1|0|x|12|1"}},
        {"a ninth field is ignored", "5;1*;P;0;9;;4;0;extra", {"5|1*|P|0|9||4|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        for (const DialPlan& p : DialPlansFromReply(c.reply)) {
            got.push_back(Fields(p));
        }
        EXPECT_EQ(got, c.plans);
    }
}

TEST(SipRecordText, ProviderNamesAndTheGizmoProxy) {
    // A name needs a second piece after it, even an empty one: "Two;;" counts, but "Three;" is
    // left with one piece and is dropped. The keyword line has no ";" and yields no name either.
    EXPECT_EQ(ProviderNamesFromReply("get_voip_providers_processed\nOne;x\nTwo;;\nThree;"),
              (std::vector<String>{"One", "Two"}));
    EXPECT_TRUE(ProviderNamesFromReply("get_voip_providers_processed\nOne\nTwo").empty());

    const char* reply = "get_sip_providers_processed\n1;ann;proxy.g;5060;pw;1;+;1;OK\n";
    // This check asks for one field fewer than SipAccountsFromReply, so a server can be listed by
    // a line that gives no account.
    EXPECT_TRUE(ReplyListsSipServer(reply, "proxy.g")) << "nine fields are enough";
    EXPECT_FALSE(ReplyListsSipServer(reply, "PROXY.g")) << "compared exactly";
    EXPECT_FALSE(ReplyListsSipServer("1;ann;proxy.g;5060;pw;1;+;1", "proxy.g"));

    EXPECT_EQ(NewRecordId("set_sip_provider_processed id=42;"), 42);
    // The id is read between "id=" and the closing ";"; 0 reports that none was found.
    EXPECT_EQ(NewRecordId("set_sip_provider_processed id=42"), 0) << "no closing \";\"";
    EXPECT_EQ(NewRecordId("set_sip_provider_processed"), 0);
}

TEST(SipRecordText, TextsSentToTheService) {
    SipAccount a;
    a.userName = "u";
    a.server = "s";
    a.enabled = true;
    a.optionFlag = false;
    a.id = 7;
    // The port was never set, so 5060 is the default. The id goes last here, whereas a reply line
    // starts with it, so the two layouts are not interchangeable.
    EXPECT_EQ(SipAccountText(a), String("u;s;5060;;1;;0;7;"));
    EXPECT_EQ(Base64EncodeText(SipAccountText(a)), String("dTtzOzUwNjA7OzE7OzA7Nzs="));
    a.password = "p w";
    a.numberText = "+1";
    a.status = "OK";
    EXPECT_EQ(SipAccountText(a), String("u;s;5060;p w;1;+1;0;7;")) << "no status fields";

    DialPlan p;
    p.pattern = "+44*";
    p.provider = "Example";
    p.extraText = "t";
    p.id = 12;
    // The number 1, the enabled flag and both zeros are defaults of a new DialPlan.
    EXPECT_EQ(DialPlanText(p), String("1;+44*;Example;1;0;t;12;0;"));
    // The closing ";" adds no piece, which leaves exactly the eight fields the parser needs. at(0)
    // throws if no plan came back, and that fails the test.
    EXPECT_EQ(Fields(DialPlansFromReply(DialPlanText(p)).at(0)), Fields(p)) << "a round trip";
}

TEST(SipRecordText, FieldsMustNotCutTheRecord) {
    for (const char* text : {"", "abc", "+44*", "p@ss w0rd"}) {
        EXPECT_TRUE(FitsRecordField(text)) << text;
    }
    // A ";" would start a new field and a line break a new record. With the password "a;b", each
    // later field would move by one and "b" would land in the place of the enabled flag.
    for (const char* text : {"a;b", ";", "a\nb", "a\rb"}) {
        EXPECT_FALSE(FitsRecordField(text)) << text;
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
