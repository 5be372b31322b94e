#include "app/AccountCheck.h"

#include <gtest/gtest.h>

#include "data/Settings.h"
#include "net/Endpoints.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// A prefix table that knows Czech and Russian numbers.
String KnownPrefix(const String& digits) {
    for (const char* prefix : {"420", "7"}) {
        if (digits.startsWith(prefix)) {
            return prefix;
        }
    }
    return String();
}

std::string Own() {
    return Endpoints::Get("ProductDomain").toUtf8Bytes();
}

TEST(AccountCheck, FirstProblemByTheTable) {
    const std::string own = Own();
    const struct {
        const char* type;
        std::string username;
        const char* password;
        const char* confirmation;
        const char* phone;
        int langId;
        AccountProblem::Field field;
        int row;
    } cases[] = {
        {"Jabber", "", "pw", "", "420 1", 117, AccountProblem::UserName, 2},
        {"Google Talk", "", "pw", "", "420 1", 118, AccountProblem::UserName, 2},
        {"Jabber", "alice", "pw", "", "420 1", 119, AccountProblem::UserName, 2},
        {"Jabber", "alice@example.org", "pw", "", "420 1", 0, AccountProblem::None, 0},
        {"Zelvorant", "alice@other.org", "pw", "", "420 1", 120, AccountProblem::UserName, 2},
        {"Zelvorant", "alice@" + own, "pw", "", "420 1", 0, AccountProblem::None, 0},
        {"Zelvorant", "alice", "pw", "", "420 1", 0, AccountProblem::None, 0},
        {"Google Talk", "bob", "pw", "", "420 1", 0, AccountProblem::None, 0},
        {"Google Talk", "b b", "pw", "", "420 1", 121, AccountProblem::UserName, 2},
        {"Gizmo Project", "b/b", "pw", "", "420 1", 260, AccountProblem::UserName, 2},
        {"Jabber", "a@x.org", "", "", "420 1", 122, AccountProblem::Password, 3},
        {"Jabber", "a@x.org", "p\xc3\xa9", "", "420 1", 123, AccountProblem::Password, 3},
        {"Jabber", "a@x.org", "p\tw", "", "420 1", 123, AccountProblem::Password, 3},
        {kAccountRegisterOwn, "new", "pw", "pv", "420 1", 124, AccountProblem::Confirmation, 4},
        {kAccountRegisterOwn, "new", "pw", "pw", "", 125, AccountProblem::Phone, 5},
        {"Jabber", "a@x.org", "pw", "", "+-", 125, AccountProblem::Phone, 4},
        {"Jabber", "a@x.org", "pw", "", "999", 126, AccountProblem::Phone, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.username);
        AccountEntry entry{c.type, String::fromUtf8Bytes(c.username),
                           String::fromUtf8Bytes(c.password), c.confirmation, c.phone};
        const AccountProblem problem = CheckAccount(entry, KnownPrefix);
        EXPECT_EQ(problem.langId, c.langId);
        EXPECT_EQ(problem.field, c.field);
        EXPECT_EQ(problem.row, c.row);
    }
}

TEST(AccountCheck, StoresAsTypedAndForgetsTheOldServer) {
    settings = Settings();
    settings.srvHost = "old.x";
    settings.srvPort = "5222";
    settings.cookie = "token";
    settings.firstRun30016 = false;
    String load = StoreAccount({"Google Talk", "bob", "pw", "", "+420 123-45"}, KnownPrefix,
                               [](const String&) { return true; });
    EXPECT_TRUE(load.isEmpty());
    EXPECT_EQ(settings.username, String("bob"));  // not completed with the domain
    EXPECT_EQ(settings.phone, String("42012345"));
    EXPECT_EQ(settings.account, String("Google Talk"));
    EXPECT_TRUE(settings.srvHost.isEmpty());
    EXPECT_TRUE(settings.srvPort.isEmpty());
    EXPECT_TRUE(settings.cookie.isEmpty());
}

// At the first run a Russian number switches the language; only English is
// delivered, so English texts are loaded, never an empty table.
TEST(AccountCheck, RussianNumberAtTheFirstRun) {
    const struct {
        bool firstRun;
        const char* phone;
        bool hasRussian;
        const char* load;
        const char* stored;
    } cases[] = {
        {true, "7 495 1", false, "en", "ru"},
        {true, "7 495 1", true, "ru", "ru"},
        {false, "7 495 1", true, "", "en"},
        {true, "420 1", true, "", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        settings = Settings();
        settings.language = "en";
        settings.firstRun30016 = c.firstRun;
        const bool hasRussian = c.hasRussian;
        String load =
            StoreAccount({"Jabber", "a@x.org", "pw", "", c.phone}, KnownPrefix,
                         [hasRussian](const String& code) {
                             return code == String("en") || (hasRussian && code == String("ru"));
                         });
        EXPECT_EQ(load, String(c.load));
        EXPECT_EQ(settings.language, String(c.stored));
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
