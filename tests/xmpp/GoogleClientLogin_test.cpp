#include "xmpp/GoogleClientLogin.h"

#include <gtest/gtest.h>

#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

TEST(GoogleClientLogin, Replies) {
    struct Case {
        const char* reply;
        const char* answer;  // the user's CAPTCHA answer
        int code;
        const char* token;
        const char* captchaToken;
    } cases[] = {
        {"SID=a\nLSID=b\nAuth=TOK\n", "", 0, "TOK", ""},
        {"SID=a\r\nAuth=TOK\r\n", "", 0, "TOK", ""},
        {"Error=BadAuthentication\n", "", -14001, "", ""},
        {"Error=CaptchaRequired\nCaptchaToken=CT\nCaptchaUrl=Captcha?ctoken=CT\n", "", -14002, "",
         "CT"},
        {"Error=CaptchaRequired\nCaptchaToken=CT\n", "abc", -14001, "", ""},
        {"Error=ServiceDisabled\n", "", -1, "", ""},
        {"Error=Unknown\nAuth=TOK\n", "", -1, "", ""},  // an error wins over a token
        {"Auth=\n", "", -1, "", ""},
        {"", "", -1, "", ""},  // no answer at all
        {"<html>", "", -1, "", ""},
    };
    for (const auto& c : cases) {
        ClientLoginResult r = ParseClientLoginReply(c.reply, c.answer);
        EXPECT_EQ(r.code, c.code) << c.reply;
        EXPECT_EQ(r.token, String(c.token)) << c.reply;
        EXPECT_EQ(r.captchaToken, String(c.captchaToken)) << c.reply;
    }
}

TEST(GoogleClientLogin, FormKeepsFieldsApart) {
    EXPECT_EQ(ClientLoginBody("a b@x", "p&=+ w", "", ""),
              String("accountType=HOSTED_OR_GOOGLE&Email=a+b%40x&Passwd=p%26%3d%2b+w&service=mail"
                     "&Session=true"));
    EXPECT_EQ(ClientLoginBody("a@x", "p", "t/1", "ans wer"),
              String("accountType=HOSTED_OR_GOOGLE&Email=a%40x&Passwd=p&service=mail&Session=true"
                     "&logintoken=t%2f1&logincaptcha=ans+wer"));
}

TEST(GoogleClientLogin, OnlyOverHttps) {
    int posts = 0;
    auto post = [&](const String&, const String&) {
        ++posts;
        return String("Auth=T\n");
    };
    EXPECT_EQ(
        GoogleClientLogin("http://127.0.0.1/accounts/ClientLogin", "a@b", "p", "", "", post).code,
        -1);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(
        GoogleClientLogin("https://127.0.0.1/accounts/ClientLogin", "a@b", "p", "", "", post).code,
        0);
    EXPECT_EQ(posts, 1);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
