// support: gui/GuiFixture gui/WidgetFixture
#include <gtest/gtest.h>

#include <set>

#include "foundation/Folders.h"
#include "gui/LangTable.h"
#include "screens/ErrorWords.h"
#include "tests/gui/GuiFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The stanza error conditions of RFC 6120, 8.3.3, in its order, and
// "payment-required" of RFC 3920's list.
const char* const RfcConditions[] = {
    "bad-request",
    "conflict",
    "feature-not-implemented",
    "forbidden",
    "gone",
    "internal-server-error",
    "item-not-found",
    "jid-malformed",
    "not-acceptable",
    "not-allowed",
    "not-authorized",
    "policy-violation",
    "recipient-unavailable",
    "redirect",
    "registration-required",
    "remote-server-not-found",
    "remote-server-timeout",
    "resource-constraint",
    "service-unavailable",
    "subscription-required",
    "unexpected-request",
    "payment-required",
};

// Each condition says why in delivered words, for a service and for a
// message alike; only a condition that says nothing ("undefined-condition",
// an unknown one, none) has the words of "could not be done".
TEST(ErrorWords, EveryStanzaConditionHasItsOwnWordsForAServiceAndForAMessage) {
    SetAssetsFolder(SourceAssets());
    LoadLanguage("en");
    const ErrorWords vague = WordsOfCondition(String());
    for (const char* other : {"undefined-condition", "not-a-condition"}) {
        EXPECT_EQ(WordsOfCondition(other).service, vague.service) << other;
        EXPECT_EQ(WordsOfCondition(other).message, vague.message) << other;
    }
    std::set<int> messageWords;
    for (const char* condition : RfcConditions) {
        SCOPED_TRACE(condition);
        const ErrorWords words = WordsOfCondition(condition);
        for (int id : {words.service, words.message}) {
            const String text = GetLangString(id);
            EXPECT_FALSE(text.isEmpty()) << id;
            EXPECT_NE(text, String(UndefinedString)) << id;
        }
        EXPECT_NE(words.message, vague.message) << "a message's error says more than that";
        messageWords.insert(words.message);
    }
    EXPECT_EQ(messageWords.size(), std::size(RfcConditions)) << "no two conditions read the same";
    UnloadLanguage();
    SetAssetsFolder(String());
}

}  // namespace
}  // namespace ZEL_TEST_FILE
}  // namespace
