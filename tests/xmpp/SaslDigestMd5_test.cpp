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

// Challenges as servers send them and as a hostile one might: each either
// gives the directives a response is computed from, or is refused whole.
TEST(SaslDigestMd5, Challenges) {
    struct Case {
        const char* what;
        std::string challenge;  // decoded bytes
        bool refused;           // by the parser or as a first challenge
        const char* nonce;
        const char* realm;
    } cases[] = {
        {"RFC 2831 section 4",
         "realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",algorithm=md5-sess,"
         "charset=utf-8",
         false, "OA6MG9tEQGm2hh", "elwood.innosoft.com"},
        {"ejabberd's first: no realm",
         "nonce=\"12345\",qop=\"auth\",charset=utf-8,algorithm=md5-sess", false, "12345", ""},
        {"no qop: auth by default", "algorithm=md5-sess,nonce=\"n\"", false, "n", ""},
        {"escapes in a quoted value", "algorithm=md5-sess,realm=\"a\\\"b\\\\c\",nonce=\"x\"", false,
         "x", "a\"b\\c"},
        {"a comma inside quotes", "algorithm=md5-sess,realm=\"a,b\", nonce=\"x\"", false, "x",
         "a,b"},
        {"a name inside another value", "algorithm=md5-sess,nonce=\"realm=evil\",realm=\"good\"",
         false, "realm=evil", "good"},
        {"spaces around = and ,",
         "  realm = \"r\" ,\tnonce =n1 , qop = \"auth\" , algorithm=md5-sess ", false, "n1", "r"},
        {"names in any case", "algorithm=md5-sess,NONCE=\"N\",Realm=\"R\",QoP=\"auth-int, AUTH\"",
         false, "N", "R"},
        {"empty list elements", ",,nonce=\"n\",,algorithm=md5-sess,", false, "n", ""},
        {"several realms: the first",
         "algorithm=md5-sess,realm=\"first\",realm=\"second\",nonce=\"n\"", false, "n", "first"},
        {"UTF-8 in a quoted value",
         "realm=\"\xc5\x82\xc3\xb3"
         "d\xc5\xba\",nonce=\"n\",algorithm=md5-sess",
         false, "n",
         "\xc5\x82\xc3\xb3"
         "d\xc5\xba"},
        {"no algorithm", "nonce=\"n\",qop=\"auth\"", true, "", ""},
        {"another algorithm", "nonce=\"n\",algorithm=md5", true, "", ""},
        {"md5-sess in capitals", "nonce=\"n\",algorithm=\"MD5-SESS\"", true, "", ""},
        {"empty", "", true, "", ""},
        {"= alone", "=", true, "", ""},
        {"no nonce", "algorithm=md5-sess,realm=\"r\",qop=\"auth\"", true, "", ""},
        {"only auth-int offered", "algorithm=md5-sess,nonce=\"n\",qop=\"auth-int\"", true, "", ""},
        {"auth only inside another option",
         "algorithm=md5-sess,nonce=\"n\",qop=\"auth-conf,xauth\"", true, "", ""},
        {"nonce twice", "nonce=\"a\",nonce=\"b\"", true, "", ""},
        {"nonce twice, other case", "nonce=\"a\",NONCE=\"a\"", true, "", ""},
        {"qop twice", "nonce=\"a\",qop=\"auth\",qop=\"auth\"", true, "", ""},
        {"charset twice", "nonce=\"a\",charset=utf-8,charset=utf-8", true, "", ""},
        {"algorithm twice", "nonce=\"a\",algorithm=md5-sess,algorithm=md5-sess", true, "", ""},
        {"a NUL in a value", std::string("nonce=\"a\0b\"", 11), true, "", ""},
        {"a NUL between directives", std::string("nonce=\"a\"\0,realm=\"r\"", 20), true, "", ""},
        {"an overlong \"<\"", "nonce=\"\xc0\xbc\"", true, "", ""},
        {"a lone continuation byte", "nonce=\"a\x80\"", true, "", ""},
        {"a surrogate in UTF-8", "nonce=\"\xed\xa0\x80\"", true, "", ""},
        {"above U+10FFFF", "nonce=\"\xf4\x90\x80\x80\"", true, "", ""},
        {"a cut sequence at the end", "nonce=\"n\",realm=\xc5", true, "", ""},
        {"an unterminated quote", "nonce=\"unterminated", true, "", ""},
        {"a name without a value", "nonce=\"n\",stale", true, "", ""},
        {"no name", "nonce=\"n\",=x", true, "", ""},
        {"no comma between", "nonce=\"n\" realm=\"r\"", true, "", ""},
        {"an unquoted value with a quote in it", "nonce=a\"b", true, "", ""},
        {"a control in a quoted value", "nonce=\"a\x01\"", true, "", ""},
        {"an escaped control in a quoted value", "nonce=\"a\\\x02\"", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SaslDirectives d = ParseSaslDirectives(c.challenge);
        const bool refused = d.refusal != nullptr || DigestChallengeRefusal(d) != nullptr;
        EXPECT_EQ(refused, c.refused);
        if (d.refusal != nullptr) {
            EXPECT_TRUE(d.values.empty()) << "a refused challenge gives nothing to answer with";
        }
        if (!c.refused) {
            EXPECT_EQ(d.get("nonce"), String::fromUtf8Bytes(c.nonce));
            EXPECT_EQ(d.get("realm"), String::fromUtf8Bytes(c.realm));
        }
    }
}

// First challenges RFC 2831 section 2.1.1 does not allow, each at its bound
// and one past it: the client aborts rather than answer them.
TEST(SaslDigestMd5, FirstChallengesOutsideRfc2831AreRefused) {
    const std::string good = "nonce=\"n\",qop=\"auth\",algorithm=md5-sess";
    // good with a realm that makes the whole challenge size bytes long.
    auto ofSize = [&](size_t size) {
        const std::string head = good + ",realm=\"";
        return head + std::string(size - head.size() - 1, 'r') + "\"";
    };
    const struct {
        std::string challenge;
        bool refused;
    } cases[] = {
        {good, false},
        {ofSize(2047), false},
        {ofSize(2048), true},
        {good + ",charset=utf-8", false},
        {good + ",charset=\"UTF-8\"", false},
        {good + ",charset=iso-8859-1", true},
        {good + ",charset=utf-16", true},
        {good + ",charset=utf8", true},
        {good + ",charset=\"\"", true},
        {good + ",maxbuf=17", false},
        {good + ",maxbuf=16", true},
        {good + ",maxbuf=0", true},
        {good + ",maxbuf=0017", false},
        {good + ",maxbuf=65536", false},
        {good + ",maxbuf=16777215", false},
        {good + ",maxbuf=16777216", true},
        {good + ",maxbuf=184467440737095516170", true},
        {good + ",maxbuf=abc", true},
        {good + ",maxbuf=-17", true},
        {good + ",maxbuf=\"\"", true},
        {good + ",maxbuf=\" 17\"", true},
        {good + ",maxbuf=17,maxbuf=17", true},
        {good + ",stale=true", true},
        {good + ",stale=false", true},
        {good + ",rspauth=ea40f60335c427b5527b84dbabcdfffd", true},
        {"nonce=\"\",qop=\"auth\",algorithm=md5-sess", true},
        {"nonce=\"x\",nonce=\"\",qop=\"auth\",algorithm=md5-sess", true},
        {good + ",cipher=\"rc4\",cipher=\"rc4\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.challenge.size() > 100 ? std::to_string(c.challenge.size()) + " bytes"
                                              : c.challenge);
        const SaslDirectives d = ParseSaslDirectives(c.challenge);
        EXPECT_EQ(d.refusal != nullptr || DigestChallengeRefusal(d) != nullptr, c.refused);
    }
}

// What a server sends is Base64 (RFC 4648 section 4): anything else is not
// guessed at.
TEST(SaslDigestMd5, Base64Payloads) {
    const struct {
        const char* payload;
        bool read;
        const char* nonce;
    } cases[] = {
        {"bm9uY2U9ImFiYyI=", true, "abc"},  // nonce="abc"
        {"", true, ""},
        {"=", true, ""},                   // the empty payload of RFC 6120
        {"bm9uY2U9ImFiYyI", false, ""},    // the padding left out
        {"bm9uY2U9I mFiYyI=", false, ""},  // a space inside
        {"bm9uY2U9ImFiYyI=\n", false, ""},
        {"bm9u*2U9ImFiYyI=", false, ""},
        {"bm9u=2U9ImFiYyI=", false, ""},  // padding inside
        {"AA==", false, ""},              // decodes to a NUL
    };
    for (const auto& c : cases) {
        const SaslDirectives d = ReadSaslPayload(c.payload);
        EXPECT_EQ(d.refusal == nullptr, c.read) << c.payload;
        EXPECT_EQ(d.get("nonce"), String(c.nonce)) << c.payload;
    }
}

TEST(SaslDigestMd5, QuotedValuesEscapeQuotesAndBackslashes) {
    EXPECT_EQ(SaslQuoted("plain"), String("\"plain\""));
    EXPECT_EQ(SaslQuoted("a\"b,c"), String("\"a\\\"b,c\""));
    EXPECT_EQ(SaslQuoted("a\\b"), String("\"a\\\\b\""));
    // And the parser reads them back.
    const String nonce = "a\"b\\,c";
    EXPECT_EQ(ParseSaslDirectives(("nonce=" + SaslQuoted(nonce)).toUtf8Bytes()).get("nonce"),
              nonce);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
