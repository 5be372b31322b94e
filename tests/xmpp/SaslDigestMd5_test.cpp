#include "xmpp/SaslDigestMd5.h"

#include <gtest/gtest.h>

#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

// RFC 2831 section 4, the IMAP example: the response and the rspauth.
TEST(SaslDigestMd5, Rfc2831Example) {
    String args[] = {
        "chris", "elwood.innosoft.com",      "secret",  "OA6MG9tEQGm2hh", "OA6MHXh6VqTrRk",
        "auth",  "imap/elwood.innosoft.com", "00000001"};
    EXPECT_EQ(
        DigestMd5Response(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]),
        String("d388dad90d4bbd760a152321f2143af7"));
    EXPECT_EQ(
        DigestMd5RspAuth(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]),
        String("ea40f60335c427b5527b84dbabcdfffd"));
}

TEST(SaslDigestMd5, CredentialsOutsideLatin1GoInUtf8) {
    // Expected values from an independent MD5: "\u00e9" hashes as the one
    // ISO-8859-1 byte E9, "\u0142" (outside it) as its UTF-8 bytes C5 82.
    EXPECT_EQ(
        DigestMd5Response("u", "r", String(u"\u00e9", 1), "n", "c", "auth", "x/y", "00000001"),
        String("10b4f3406bd17919e46f454b6b8e38ed"));
    EXPECT_EQ(
        DigestMd5Response("u", "r", String(u"\u0142", 1), "n", "c", "auth", "x/y", "00000001"),
        String("26727367dee9a12f6eb2575158bf2bed"));
}

TEST(SaslDigestMd5, Directives) {
    struct Case {
        const char* challenge;
        const char* name;
        const char* value;
    } cases[] = {
        // ejabberd's first challenge: no realm.
        {"nonce=\"12345\",qop=\"auth\",charset=utf-8,algorithm=md5-sess", "nonce", "12345"},
        {"nonce=\"12345\",qop=\"auth\",charset=utf-8,algorithm=md5-sess", "realm", ""},
        {"nonce=\"12345\",qop=\"auth\",charset=utf-8,algorithm=md5-sess", "charset", "utf-8"},
        {"realm=\"a,b\", nonce=\"x\"", "realm", "a,b"},
        {"realm=\"a\\\"b\"", "realm", "a\"b"},
        // A name inside another value is not the directive.
        {"nonce=\"realm=evil\",realm=\"good\"", "realm", "good"},
        {"rspauth=ea40f60335c427b5527b84dbabcdfffd", "rspauth", "ea40f60335c427b5527b84dbabcdfffd"},
        {"realm=\"first\",realm=\"second\"", "realm", "first"},
        {"nonce=\"unterminated", "nonce", ""},
        {"garbage,,=,x", "x", ""},
    };
    for (const auto& c : cases) {
        auto d = ParseSaslDirectives(c.challenge);
        auto it = d.find(String(c.name));
        String got = it == d.end() ? String() : it->second;
        EXPECT_EQ(got, String(c.value)) << c.challenge << " " << c.name;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
