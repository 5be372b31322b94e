/*
 * Runs the login steps of LoginSequence against scripted servers and checks the result codes and
 * the exact stanzas sent. Tests queue stream features and server answers in the order the client
 * will use them, open the stream, then run the whole login or only its SASL part. The fixture pins
 * what would otherwise vary, the stanza ids and the client nonce, so that requests and digests can
 * be compared in full. Tests with a table of cases take a fresh transport and a copy of the
 * account for each case, because the script, the sent list and values stored in the account would
 * carry over.
 */
#include "xmpp/LoginSequence.h"

#include <gtest/gtest.h>

#include "tests/xmpp/XmppTestPrint.h"

#include "foundation/Base64.h"
#include "foundation/Digest.h"
#include "foundation/StringUtil.h"
#include "xmpp/SaslDigestMd5.h"
#include "xmpp/ScriptedTransport.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Stream features seen from the real servers (trimmed).
const char* const kEjabberdPlain =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>DIGEST-MD5"
    "</mechanism><mechanism>PLAIN</mechanism><mechanism>SCRAM-SHA-1</mechanism></mechanisms>"
    "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/><register "
    "xmlns='http://jabber.org/features/iq-register'/><auth "
    "xmlns='http://jabber.org/features/iq-auth'/></stream:features>";
// There is no DIGEST-MD5 here, so on an unencrypted stream without STARTTLS only the legacy login
// is left to try.
const char* const kProsodyPlain =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN"
    "</mechanism><mechanism>SCRAM-SHA-1</mechanism></mechanisms><starttls "
    "xmlns='urn:ietf:params:xml:ns:xmpp-tls'/><auth xmlns='http://jabber.org/features/iq-auth'/>"
    "</stream:features>";
// PLAIN is the one usable mechanism here. On an encrypted stream that is enough to log in, and on
// a clear one it leaves nothing to go on with.
const char* const kProsodyTls =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN"
    "</mechanism><mechanism>SCRAM-SHA-1</mechanism></mechanisms></stream:features>";
// The login does not take up SCRAM-SHA-1, so this list counts as having no known mechanism.
const char* const kScramOnly =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>"
    "SCRAM-SHA-1</mechanism></mechanisms></stream:features>";
// With no usable mechanism but the legacy offer present, the login falls back to jabber:iq:auth.
const char* const kScramAndLegacy =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>"
    "SCRAM-SHA-1</mechanism></mechanisms><auth xmlns='http://jabber.org/features/iq-auth'/>"
    "</stream:features>";
// It offers compression and DIGEST-MD5 but no STARTTLS, and it also serves as the second set of
// features once compression has restarted the stream.
const char* const kZlibOffered =
    "<stream:features><compression xmlns='http://jabber.org/features/compress'><method>zlib"
    "</method></compression><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>"
    "DIGEST-MD5</mechanism></mechanisms></stream:features>";
const char* const kGoogle =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>"
    "X-GOOGLE-TOKEN</mechanism></mechanisms></stream:features>";
// The features of the restarted stream, after SASL has succeeded.
const char* const kAfterSasl =
    "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/><session "
    "xmlns='urn:ietf:params:xml:ns:xmpp-session'><optional/></session></stream:features>";
// Carries no payload. That completes PLAIN, but for DIGEST-MD5 it counts only if the server's
// proof came in an earlier challenge.
const char* const kSuccess = "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>";
// The login turns this into kAuthFailed, which some tests below write as -14001.
const char* const kFailure =
    "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>";

// Encodes the text for the caller, so tests that need a payload which is not valid Base64 build
// the element by hand.
String Challenge(const String& text) {
    return "<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + Base64EncodeText(text) +
           "</challenge>";
}

// A challenge the client can answer, with a nonce that makes it size bytes long.
String ChallengeOfBytes(int size) {
    // The head is 26 characters and the closing quote is one more, so a size of 2047 gets a nonce
    // of 2020. A size below 27 would make the count negative.
    const String head = "algorithm=md5-sess,nonce=\"";
    return head + String::fromUtf8Bytes(std::string(size - head.length() - 1, 'n')) + "\"";
}

// Holds one scripted transport, one account and hooks that record what the login asks of its
// owner. The hooks capture the fixture and read its fields when called, so a test may still set
// clientLoginReply or change the account up to the moment it calls Run.
class Login : public ::testing::Test {
  protected:
    Login() {
        // The capital letter is deliberate test data: PLAIN and the legacy login must send the
        // name as typed, while DIGEST-MD5 and the legacy full address use it in lower case.
        account.user = "Alice";
        account.password = "alicepw";
        account.domain = "localhost";
        // Ids start at 1, so in a plain run the bind request is 1 and the session request is 2, as
        // the scripted answers have it.
        hooks.nextStanzaId = [this] { return ++ids; };
        // A fixed value, because the digests computed by Rspauth and by the tests include it.
        hooks.makeCnonce = [] { return String("fixedcnonce12345"); };
        // Stands between the login and the network: the form body is kept for checking and the
        // prepared reply is returned, whatever the address.
        hooks.postForm = [this](const String& url, const String& body) {
            posted.push_back(body);
            return clientLoginReply;
        };
        hooks.onGoogleToken = [this](const String& token) { tokens.push_back(token); };
        hooks.clientLoginEndpoint = "https://127.0.0.1:1/accounts/ClientLogin";
    }

    // Opens the stream with the first features, as the transport's Connect does.
    void Open(const char* features) {
        t.PushFeatures(features);
        // ASSERT_EQ needs a function that returns void, and when it fails it leaves only this
        // helper, so the calling test still runs on.
        ASSERT_EQ(t.OpenStream("localhost"), 0);
    }

    // Copies the full address out, because the LoginSequence ends with this call. The account and
    // hooks are handed over here, so changes made after Open still count.
    int Run() {
        LoginSequence login(t, account, hooks);
        int r = login.Login();
        fullJid = login.FullJid();
        return r;
    }

    // Queues what follows a successful SASL exchange: new features for the restarted stream, then
    // the answers to bind and session. Call it after the SASL answers have been queued.
    void BindAnswers() {
        t.PushFeatures(kAfterSasl);
        t.PushAnswer(
            "<iq type='result' id='1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
            "<jid>alice@localhost/r</jid></bind></iq>");
        t.PushAnswer("<iq type='result' id='2'/>");
    }

    // The server's proof for one exact exchange: nonce abc, realm localhost and the fixed client
    // nonce. A test whose challenge has another nonce or realm cannot use it and ends with a
    // failure answer instead.
    String Rspauth() {
        return DigestMd5RspAuth("alice", "localhost", "alicepw", "abc", "fixedcnonce12345", "auth",
                                "xmpp/localhost", "00000001");
    }

    // Searches the raw stanzas only, so a password inside a Base64 payload is not found. A test
    // that wants to rule that out must look for the mechanism as well.
    bool SentContains(const char* text) {
        for (const String& s : t.Sent()) {
            if (s.indexOf(text) >= 0) {
                return true;
            }
        }
        return false;
    }

    ScriptedTransport t;
    LoginAccount account;
    LoginHooks hooks;
    int ids = 0;
    String fullJid;
    String clientLoginReply;
    std::vector<String> posted;
    std::vector<String> tokens;
};

TEST_F(Login, DigestMd5WithRspauthInChallengeThenBindAndSession) {
    Open(kEjabberdPlain);
    // The challenge names no realm, so the response must fall back to the account's domain,
    // localhost.
    t.PushAnswer(Challenge("nonce=\"abc\",qop=\"auth\",charset=utf-8,algorithm=md5-sess"));
    // Proof that comes in a challenge has to be acknowledged with an empty response before the
    // server sends its success. That is the third stanza checked below.
    t.PushAnswer(Challenge("rspauth=" + Rspauth()));
    t.PushAnswer(kSuccess);
    BindAnswers();
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(fullJid, String("alice@localhost/r"));
    auto sent = t.Sent();
    // The five are auth, the digest response, the empty response, bind and session. The count must
    // hold before the entries are indexed.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0],
              String("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='DIGEST-MD5'/>"));
    // The payload is decoded and compared whole, so the order of the directives and the choice of
    // which values are quoted are checked too.
    String response = Base64DecodeText(TextBetween(sent[1], ">", "</response>"));
    EXPECT_EQ(response,
              "username=\"alice\",realm=\"localhost\",nonce=\"abc\",cnonce=\"fixedcnonce12345\","
              "nc=00000001,qop=auth,digest-uri=\"xmpp/localhost\",response=" +
                  DigestMd5Response("alice", "localhost", "alicepw", "abc", "fixedcnonce12345",
                                    "auth", "xmpp/localhost", "00000001") +
                  ",charset=utf-8");
    EXPECT_EQ(sent[2], String("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"));
    EXPECT_EQ(sent[3],
              "<iq type='set' id='1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
              "<resource>" +
                  LoginSequence::Resource() + "</resource></bind></iq>");
    EXPECT_EQ(sent[4], String("<iq to='localhost' type='set' id='2'><session "
                              "xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq>"));
    EXPECT_EQ(t.Opens(), 2);  // the first stream and the restart after SASL
}

// Only a server that proves it knows the password gets past the response;
// one that does not is aborted.
TEST_F(Login, DigestMd5Outcomes) {
    const String abort = "<abort xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>";
    const String proof = "rspauth=" + Rspauth();
    // The cases fall into three groups. Proof that is missing, wrong, doubled or unreadable ends
    // with an abort; a failure sent by the server ends as a refused login; and any other stanza
    // gives the general -1. The last two need no abort, since the client is not the one turning
    // the exchange down.
    struct Case {
        const char* what;
        std::vector<String> answers;  // after the first challenge
        int result;
        bool aborted;
    } cases[] = {
        {"rspauth inside success",
         {"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + Base64EncodeText(proof) +
          "</success>"},
         0,
         false},
        {"wrong rspauth",
         {Challenge("rspauth=00000000000000000000000000000000")},
         LoginSequence::kServerNotProven,
         true},
        {"challenge without rspauth",
         {Challenge("qop=auth")},
         LoginSequence::kServerNotProven,
         true},
        {"rspauth twice", {Challenge(proof + "," + proof)}, LoginSequence::kServerNotProven, true},
        {"rspauth garbled",
         {Challenge("rspauth=\"" + Rspauth())},
         LoginSequence::kServerNotProven,
         true},
        {"rspauth not Base64",
         {"<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>*" + Base64EncodeText(proof) +
          "</challenge>"},
         LoginSequence::kServerNotProven,
         true},
        {"wrong rspauth in success",
         {"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + Base64EncodeText("rspauth=0123") +
          "</success>"},
         LoginSequence::kServerNotProven,
         true},
        {"success without any rspauth", {kSuccess}, LoginSequence::kServerNotProven, true},
        {"bad password", {kFailure}, LoginSequence::kAuthFailed, false},
        {"failure after rspauth", {Challenge(proof), kFailure}, LoginSequence::kAuthFailed, false},
        {"stream error is no success",
         {"<stream:error><not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
          "</stream:error>"},
         -1,
         false},
        {"anything else is no success", {Challenge(proof), "<iq type='get'/>"}, -1, false},
    };
    for (const auto& c : cases) {
        ScriptedTransport fresh;
        LoginAccount a = account;
        fresh.PushFeatures(kEjabberdPlain);
        // Features must be queued before this call, which reads them. The answers are read later,
        // one by one, by the login.
        fresh.OpenStream("localhost");
        fresh.PushAnswer(Challenge("nonce=\"abc\",qop=\"auth\",algorithm=md5-sess"));
        for (const String& s : c.answers) {
            fresh.PushAnswer(s);
        }
        LoginSequence login(fresh, a, hooks);
        // Only the SASL part runs, so a result of 0 means that the proof was accepted, and no bind
        // answers are needed.
        EXPECT_EQ(login.SaslAuthenticate(), c.result) << c.what;
        const auto sent = fresh.Sent();
        // Just the last stanza is looked at: an abort has to be the client's final word, and where
        // none is expected the last one is a response.
        EXPECT_EQ(!sent.empty() && sent.back() == abort, c.aborted) << c.what;
    }
}

TEST_F(Login, DigestMd5ChallengeWithRealmUsesIt) {
    // This realm differs from the account's domain, so finding it in the response shows that the
    // server's value takes precedence.
    t.PushAnswer(Challenge("realm=\"example.org\",nonce=\"abc\",qop=\"auth\",algorithm=md5-sess"));
    t.PushAnswer(kFailure);
    t.PushFeatures(kEjabberdPlain);
    t.OpenStream("localhost");
    LoginSequence login(t, account, hooks);
    // The server's refusal merely ends the exchange. What the test is after is the response sent
    // before it.
    EXPECT_EQ(login.SaslAuthenticate(), -14001);
    // Entry 0 is the auth stanza, so the digest response is entry 1.
    String response = Base64DecodeText(TextBetween(t.Sent()[1], ">", "</response>"));
    EXPECT_GE(response.indexOf("realm=\"example.org\""), 0);
}

// A challenge the client cannot answer is aborted, never answered over
// values the server did not send.
TEST_F(Login, DigestMd5ChallengeItCannotAnswerIsAborted) {
    // Each text breaks one rule and is otherwise as harmless as it can be. The algorithm has to be
    // present exactly once and spelled md5-sess in lower case, unlike qop, which the tests further
    // down leave out without being refused.
    const char* const bad[] = {
        "",                                                     // empty
        "realm=\"r\",qop=\"auth\"",                             // no nonce
        "nonce=\"abc\",qop=\"auth-int\",algorithm=md5-sess",    // no auth
        "nonce=\"abc\",nonce=\"abd\",algorithm=md5-sess",       // a single directive twice
        "nonce=\"a\xc0\xbc\"",                                  // not UTF-8
        "nonce=\"unterminated,qop=\"auth\"",                    // broken
        "nonce=\"abc\",qop=\"auth\"",                           // no algorithm
        "nonce=\"abc\",algorithm=md5",                          // another algorithm
        "nonce=\"abc\",algorithm=MD5-SESS",                     // not written as it must be
        "nonce=\"abc\",algorithm=md5-sess,algorithm=md5-sess",  // twice
    };
    // Holds finished payloads, so that those which are not valid Base64 can be added without being
    // encoded first.
    std::vector<String> payloads;
    for (const char* text : bad) {
        payloads.push_back(Base64EncodeText(text));
    }
    // A challenge must be shorter than 2048 bytes: one of exactly 2048 is
    // refused, whatever its nonce.
    payloads.push_back(Base64EncodeText(ChallengeOfBytes(2048)));
    // One mebibyte, far beyond the limit, gets the same result as a challenge one byte too long.
    payloads.push_back(Base64EncodeText(ChallengeOfBytes(1 << 20)));
    // These two cannot be decoded, which must count as a refusal and not as an empty or shortened
    // challenge.
    payloads.push_back("=");
    payloads.push_back("*not base64*");
    for (const String& payload : payloads) {
        ScriptedTransport fresh;
        LoginAccount a = account;
        fresh.PushFeatures(kEjabberdPlain);
        fresh.OpenStream("localhost");
        fresh.PushAnswer("<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + payload +
                         "</challenge>");
        LoginSequence login(fresh, a, hooks);
        // This code is kept apart from kServerNotProven: here the exchange stops at the first
        // challenge, before any digest has been sent.
        EXPECT_EQ(login.SaslAuthenticate(), LoginSequence::kChallengeRefused)
            << payload.toUtf8Bytes();
        const auto sent = fresh.Sent();
        // Exactly auth and abort, with no response between them.
        ASSERT_EQ(sent.size(), 2u) << payload.toUtf8Bytes();
        EXPECT_EQ(sent[1], String("<abort xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"));
    }
}

TEST_F(Login, DigestMd5ChallengeJustUnderTheLimitIsAnswered) {
    Open(kEjabberdPlain);
    // The limit applies to the decoded text: 2047 bytes become 2732 Base64 characters, well over
    // 2048, and are still accepted.
    t.PushAnswer(Challenge(ChallengeOfBytes(2047)));
    t.PushAnswer(kFailure);
    EXPECT_EQ(Run(), LoginSequence::kAuthFailed);
    // Position 0 means the stanza starts with this opening tag. Its closing bracket also tells it
    // from the empty response, which ends in a slash.
    EXPECT_EQ(t.Sent()[1].indexOf("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"), 0);
}

// The server's quotes and backslashes stay inside the quoted values.
TEST_F(Login, DigestMd5ResponseQuotesWhatTheServerSent) {
    Open(kEjabberdPlain);
    // On the wire the realm is r\\x and the nonce a\"b,c, which stand for r\x and a"b,c. The comma
    // lies inside the quotes and must not start a new directive.
    t.PushAnswer(Challenge("realm=\"r\\\\x\",nonce=\"a\\\"b,c\",qop=\"auth\",algorithm=md5-sess"));
    t.PushAnswer(kFailure);
    EXPECT_EQ(Run(), LoginSequence::kAuthFailed);
    const String response = Base64DecodeText(TextBetween(t.Sent()[1], ">", "</response>"));
    // First the text as sent: both values must be escaped again exactly as they came.
    EXPECT_GE(response.indexOf("realm=\"r\\\\x\",nonce=\"a\\\"b,c\",cnonce="), 0)
        << response.toUtf8Bytes();
    // Reading the response back with the client's own parser must give the plain values.
    const SaslDirectives back = ParseSaslDirectives(response.toUtf8Bytes());
    EXPECT_EQ(back.get("nonce"), String("a\"b,c"));
    EXPECT_EQ(back.get("realm"), String("r\\x"));
    // The digest is computed over the unescaped values. Hashing the escaped text would give a
    // different result, and the server would refuse it.
    EXPECT_EQ(back.get("response"),
              DigestMd5Response("alice", "r\\x", "alicepw", "a\"b,c", "fixedcnonce12345", "auth",
                                "xmpp/localhost", "00000001"));
}

TEST_F(Login, PlainOnlyOverEncryptedStreams) {
    Open(kProsodyTls);
    // Over TLS PLAIN sends NUL user NUL password, the user as typed.
    t.SetEncrypted(true);
    // PLAIN has no proof from the server to wait for, so an empty success completes it.
    t.PushAnswer(kSuccess);
    BindAnswers();
    ASSERT_EQ(Run(), 0);
    // The length has to be given because the text starts with a NUL: 1 + 5 for Alice, 1 + 7 for
    // the password, 14 in all.
    EXPECT_EQ(t.Sent()[0], "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" +
                               Base64EncodeText(String("\0Alice\0alicepw", 0, 14)) + "</auth>");
}

TEST_F(Login, UnencryptedStreamWithOnlyPlaintextLoginsFails) {
    Open(kProsodyPlain);
    // prosody without STARTTLS: PLAIN, and iq:auth with only a password field.
    t.PushAnswer(
        "<iq type='result' id='auth_1'><query xmlns='jabber:iq:auth'><username/>"
        "<password/><resource/></query></iq>");
    // The first legacy question does go out, since the server offers that login. The login stops
    // when the answer lists a password field and no digest.
    EXPECT_EQ(Run(), LoginSequence::kPasswordOnlyInClear);
    // The first check finds a password sent as plain text in the legacy form, the second a PLAIN
    // attempt, where Base64 would hide it.
    EXPECT_FALSE(SentContains("alicepw"));
    EXPECT_FALSE(SentContains("mechanism='PLAIN'"));
}

// A server whose features offer no sign-in that can go ahead gets nothing
// sent, not the legacy login it did not offer (whose first question holds
// the user name), and the login says why: the password only in the clear,
// no sign-in before encryption (STARTTLS offered where it cannot be taken),
// or no mechanism known, naming those offered.
TEST_F(Login, NoUsableSignInSaysWhy) {
    // The detail lists the offered names in sorted order, one per line, so SCRAM-SHA-1 comes
    // before SCRAM-SHA-256 although the server sent them the other way round. Because a line break
    // separates names, one inside a name is turned into a space: X-C, X-D and X-E, sent with
    // breaks between them, stay a single entry.
    struct Case {
        const char* what;
        const char* features;
        int result;
        const char* detail;
    } cases[] = {
        {"PLAIN only, no legacy login", kProsodyTls, LoginSequence::kPasswordOnlyInClear, ""},
        {"SCRAM only", kScramOnly, LoginSequence::kNoMechanism, "SCRAM-SHA-1"},
        {"several unknown",
         "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>"
         "SCRAM-SHA-256</mechanism><mechanism>SCRAM-SHA-1</mechanism></mechanisms>"
         "</stream:features>",
         LoginSequence::kNoMechanism, "SCRAM-SHA-1\nSCRAM-SHA-256"},
        // A server's comma or line break inside a name leaves it one name.
        {"names with a comma and a line break",
         "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>"
         "X-A, X-B</mechanism><mechanism>X-C&#10;X-D&#x2028;X-E</mechanism></mechanisms>"
         "</stream:features>",
         LoginSequence::kNoMechanism, "X-A, X-B\nX-C X-D X-E"},
        {"nothing offered", "<stream:features/>", LoginSequence::kNoMechanism, ""},
        // Read by namespace, however prefixed.
        {"prefixed",
         "<stream:features><s:mechanisms xmlns:s='urn:ietf:params:xml:ns:xmpp-sasl'><s:mechanism>"
         "X-P</s:mechanism></s:mechanisms></stream:features>",
         LoginSequence::kNoMechanism, "X-P"},
        {"a list of another namespace",
         "<stream:features><mechanisms xmlns='urn:x'><mechanism>X-Q</mechanism></mechanisms>"
         "</stream:features>",
         LoginSequence::kNoMechanism, ""},
        {"a name of another namespace",
         "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism "
         "xmlns='urn:x'>X-R</mechanism><mechanism>X-S</mechanism></mechanisms></stream:features>",
         LoginSequence::kNoMechanism, "X-S"},
        // prosody over plain HTTP binding when it requires encryption.
        {"encryption first",
         "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/>"
         "</starttls></stream:features>",
         LoginSequence::kEncryptionRequired, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTransport fresh;
        // No answers are queued, because none of these logins may get as far as asking anything.
        fresh.PushFeatures(c.features);
        fresh.OpenStream("localhost");
        LoginAccount a = account;
        LoginSequence login(fresh, a, hooks);
        EXPECT_EQ(login.Login(), c.result);
        EXPECT_EQ(login.FailureDetail(), String(c.detail));
        // The order of checks matters here: the login must reach its verdict from the features
        // alone, before the first write.
        EXPECT_TRUE(fresh.Sent().empty());
    }
}

TEST_F(Login, StartTlsThenFreshFeatures) {
    Open(kProsodyPlain);
    account.startTlsWanted = true;
    // Only after this answer may the handshake begin. The features read before it no longer count,
    // and new ones are queued next.
    t.PushAnswer("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    t.PushFeatures(kProsodyTls);  // after TLS: no STARTTLS, PLAIN allowed now
    // The test does not call SetEncrypted. Taking STARTTLS must itself make the stream count as
    // encrypted, or PLAIN would be turned down.
    t.PushAnswer(kSuccess);
    BindAnswers();
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(t.TlsStarted());
    EXPECT_EQ(t.Sent()[0], String("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"));
    // The stream is opened at the start, again after TLS and again after SASL.
    EXPECT_EQ(t.Opens(), 3);
}

// STARTTLS wanted but not required: a server without the offer still gets
// the login, and TLS, once taken, leaves compression out.
TEST_F(Login, StartTlsWantedTakesWhatIsOffered) {
    Open(kZlibOffered);
    account.startTlsWanted = true;
    account.zlibWanted = true;
    t.PushAnswer("<compressed xmlns='http://jabber.org/protocol/compress'/>");
    // The restarted stream offers compression again. The login must not ask for it twice, since
    // the next answer in the script is already the SASL challenge.
    t.PushFeatures(kZlibOffered);
    t.PushAnswer(Challenge("nonce=\"abc\",algorithm=md5-sess"));
    t.PushAnswer(kFailure);
    EXPECT_EQ(Run(), LoginSequence::kAuthFailed);
    EXPECT_FALSE(t.TlsStarted());
    EXPECT_TRUE(t.ZlibStarted());

    // The second half offers both. The first answer queued is the one to STARTTLS, so the login
    // has to ask for that before compression.
    ScriptedTransport both;
    both.PushFeatures(
        "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/><compression "
        "xmlns='http://jabber.org/features/compress'><method>zlib</method></compression>"
        "</stream:features>");
    both.OpenStream("localhost");
    both.PushAnswer("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    both.PushFeatures(kProsodyTls);
    both.PushAnswer(kFailure);
    LoginSequence login(both, account, hooks);
    EXPECT_EQ(login.Login(), LoginSequence::kAuthFailed);
    EXPECT_TRUE(both.TlsStarted());
    EXPECT_FALSE(both.ZlibStarted());
}

// STARTTLS is only wanted here, not required, and the server also offers DIGEST-MD5. Even so, an
// offer that was taken up and then failed ends the login; it does not go on in the clear.
TEST_F(Login, StartTlsFailures) {
    struct Case {
        const char* answer;
        // What the scripted transport returns from the handshake. In the first case it plays no
        // part, as the server refuses before any handshake.
        int tlsResult;
        int result;
    } cases[] = {
        {"<failure xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>", 0, -1},
        // The handshake failed: told apart, so the user learns why.
        {"<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>", -1, LoginSequence::kTlsFailed},
    };
    for (const auto& c : cases) {
        ScriptedTransport fresh;
        fresh.PushFeatures(kEjabberdPlain);
        fresh.OpenStream("localhost");
        fresh.PushAnswer(c.answer);
        fresh.SetStartTlsResult(c.tlsResult);
        LoginAccount a = account;
        a.startTlsWanted = true;
        LoginSequence login(fresh, a, hooks);
        EXPECT_EQ(login.Login(), c.result) << c.answer;
    }
}

TEST_F(Login, CompressionWhenWantedAndOffered) {
    Open(kZlibOffered);
    account.zlibWanted = true;
    t.PushAnswer("<compressed xmlns='http://jabber.org/protocol/compress'/>");
    // The order is fixed: the server confirms, compression starts, and the stream is opened anew
    // with a second set of features before SASL begins.
    t.PushFeatures(kZlibOffered);
    t.PushAnswer(Challenge("nonce=\"abc\",algorithm=md5-sess"));
    t.PushAnswer(kFailure);
    EXPECT_EQ(Run(), -14001);
    EXPECT_TRUE(t.ZlibStarted());
    // Being entry 0, the request must come before any sign-in.
    EXPECT_EQ(t.Sent()[0], String("<compress xmlns='http://jabber.org/protocol/compress'>"
                                  "<method>zlib</method></compress>"));
}

// An account that requires TLS never logs in without it: a server (or
// someone on the path) that offers no STARTTLS gets no login at all, not
// even DIGEST-MD5, which would leave every later message in the clear.
TEST_F(Login, TlsRequiredButNotOfferedFails) {
    const char* stripped[] = {kZlibOffered, kScramOnly,
                              "<stream:features><mechanisms "
                              "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>DIGEST-MD5"
                              "</mechanism><mechanism>PLAIN</mechanism></mechanisms>"
                              "</stream:features>"};
    for (const char* features : stripped) {
        SCOPED_TRACE(features);
        ScriptedTransport fresh;
        fresh.PushFeatures(features);
        fresh.OpenStream("localhost");
        // With an answer ready, a login that went on with DIGEST-MD5 would send its response and
        // be seen in the sent list, not just fail for want of a reply.
        fresh.PushAnswer(Challenge("nonce=\"abc\",algorithm=md5-sess"));
        LoginAccount a = account;
        // Requiring TLS is enough by itself; startTlsWanted is left as it was.
        a.startTlsRequired = true;
        // Compression is wanted and, in the first case, offered, yet it must not be negotiated
        // ahead of the encryption check.
        a.zlibWanted = true;
        LoginSequence login(fresh, a, hooks);
        EXPECT_EQ(login.Login(), LoginSequence::kNeedsEncryption);
        EXPECT_TRUE(fresh.Sent().empty());
        EXPECT_FALSE(fresh.ZlibStarted());
    }
}

TEST_F(Login, CompressionRefusedGoesOnUncompressed) {
    Open(kZlibOffered);
    account.zlibWanted = true;
    // After a refusal the stream is not restarted, so no second set of features is queued and the
    // next answer belongs to SASL.
    t.PushAnswer("<failure xmlns='http://jabber.org/protocol/compress'><setup-failed/></failure>");
    t.PushAnswer(Challenge("nonce=\"abc\",algorithm=md5-sess"));
    t.PushAnswer(kFailure);
    EXPECT_EQ(Run(), -14001);
    EXPECT_FALSE(t.ZlibStarted());
    // Still the one opening made by the test itself.
    EXPECT_EQ(t.Opens(), 1);
}

// The legacy login asks which fields the server takes and then sends one proof. A digest is chosen
// where it is offered, even beside a password field, and works on a clear stream. A password is
// sent only on an encrypted one. With neither field in the right namespace the login fails with
// -1.
TEST_F(Login, LegacyLogin) {
    struct Case {
        const char* fields;
        bool encrypted;
        const char* proof;
        int result;
    } cases[] = {
        // ejabberd offers the digest; SHA-1 of stream id + password.
        {"<username/><resource/><password/><digest/>", false,
         "<digest>d3b2b5c0d7b0d2b3e59e0e0d72f3cc1ce0d8b7f1</digest>", 0},
        {"<username/><password/><resource/>", true, "<password>alicepw</password>", 0},
        {"<username/><resource/>", true, nullptr, -1},
        // Fields of another namespace are not offered.
        {"<username/><resource/><digest xmlns='urn:x'/>", false, nullptr, -1},
        {"<username/><resource/><password xmlns='urn:x'/>", true, nullptr, -1},
    };
    for (const auto& c : cases) {
        ScriptedTransport fresh;
        fresh.PushFeatures(kScramAndLegacy);
        fresh.OpenStream("localhost");
        fresh.SetEncrypted(c.encrypted);
        // The digest covers the stream id, so it has to be known before the login for the expected
        // value to be computed.
        fresh.SetStreamId("1234");
        fresh.PushAnswer(String("<iq type='result' id='auth_1'><query xmlns='jabber:iq:auth'>") +
                         c.fields + "</query></iq>");
        // Queued for the failing cases as well, so that a login which went on regardless would
        // succeed and show up as a wrong result.
        fresh.PushAnswer("<iq type='result' id='auth_2'/>");
        LoginAccount a = account;
        LoginSequence login(fresh, a, hooks);
        EXPECT_EQ(login.Login(), c.result) << c.fields;
        auto sent = fresh.Sent();
        // The question goes out in each case, and it carries the user name as typed.
        EXPECT_EQ(sent[0], String("<iq type='get' id='auth_1'><query xmlns='jabber:iq:auth'>"
                                  "<username>Alice</username></query></iq>"));
        // Only a successful login has sent a second stanza, so entry 1 exists only here.
        if (c.result == 0) {
            // There is no bind step to assign an address. The login builds it from the lower-case
            // user, the domain and its own resource.
            EXPECT_EQ(login.FullJid(), "alice@localhost/" + LoginSequence::Resource());
            String expectedProof = c.proof;
            // Where the fields offer a digest, the expected proof is computed: the SHA-1 of stream
            // id 1234 directly followed by the password, in hex.
            if (String(c.fields).indexOf("digest") >= 0) {
                expectedProof = "<digest>" + Sha1Hex(String("1234alicepw")) + "</digest>";
            }
            EXPECT_EQ(sent[1],
                      "<iq type='set' id='auth_2'><query xmlns='jabber:iq:auth'><username>Alice"
                      "</username>" +
                          expectedProof + "<resource>" + LoginSequence::Resource() +
                          "</resource></query></iq>");
        }
    }
}

TEST_F(Login, LegacyRefused) {
    Open(kScramAndLegacy);
    t.PushAnswer(
        "<iq type='result' id='auth_1'><query xmlns='jabber:iq:auth'><digest/></query>"
        "</iq>");
    // An error to the second request counts as refused credentials, the same result as a SASL
    // failure.
    t.PushAnswer("<iq type='error' id='auth_2'><error code='401'/></iq>");
    EXPECT_EQ(Run(), -14001);
}

TEST_F(Login, RegistrationOnlyWhenEncrypted) {
    Open(kEjabberdPlain);
    account.registerNew = true;
    // Registering would send the new password in the clear, so the login stops before its first
    // write. The server does offer STARTTLS, but this account has not asked for it.
    EXPECT_EQ(Run(), LoginSequence::kNeedsEncryption);
    EXPECT_TRUE(t.Sent().empty());

    ScriptedTransport tls;
    tls.SetEncrypted(true);
    tls.PushFeatures(kProsodyTls);
    tls.OpenStream("localhost");
    // A conflict means that the name is taken. The login then goes on with the password given, as
    // someone may register an account they already have.
    tls.PushAnswer("<iq type='error' id='1'><error type='cancel'><conflict/></error></iq>");
    tls.PushAnswer(kFailure);
    // The character < would break the stanza if it were not escaped, as the expected text below
    // shows.
    account.password = "a<b";
    LoginSequence login(tls, account, hooks);
    EXPECT_EQ(login.Login(), -14001);  // an existing account: login goes on
    // The id is 1 although both logins share one counter, so the first one did not draw an id. The
    // request is sent even though these features do not mention registration.
    EXPECT_EQ(tls.Sent()[0], String("<iq type='set' id='1'><query xmlns='jabber:iq:register'>"
                                    "<username>Alice</username><password>a&lt;b</password>"
                                    "</query></iq>"));
}

TEST_F(Login, BindFailures) {
    struct Case {
        const char* bind;
        // Null where the login must stop at the bind answer and never ask for a session.
        const char* session;
        int result;
    } cases[] = {
        {"<iq type='result' id='1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></iq>", nullptr,
         -1},
        {"<iq type='error' id='1'/>", nullptr, -1},
        {"<iq type='result' id='1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>a@b/c</jid>"
         "</bind></iq>",
         "<iq type='error'/>", -1},
        // The bound address is read by namespace, however prefixed.
        {"<iq type='result' id='1'><b:bind xmlns:b='urn:ietf:params:xml:ns:xmpp-bind'><b:jid>a@b/c"
         "</b:jid></b:bind></iq>",
         "<iq type='result'/>", 0},
        {"<iq type='result' id='1'><bind xmlns='urn:x'><jid>a@b/c</jid></bind></iq>",
         "<iq type='result'/>", -1},
        {"<iq type='result' id='1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid "
         "xmlns='urn:x'>a@b/c</jid></bind></iq>",
         "<iq type='result'/>", -1},
    };
    // The hooks are shared, so stanza ids keep counting up from case to case while the scripted
    // answers still say 1. The login takes the next answer in order and does not match ids; if it
    // did, the prefixed case could not succeed.
    for (const auto& c : cases) {
        ScriptedTransport fresh;
        fresh.SetEncrypted(true);
        fresh.PushFeatures(kProsodyTls);
        fresh.OpenStream("localhost");
        fresh.PushAnswer(kSuccess);
        fresh.PushFeatures(kAfterSasl);
        fresh.PushAnswer(c.bind);
        // The cases with a foreign namespace do have a good session answer waiting, so only the
        // missing address can make them fail.
        if (c.session != nullptr) {
            fresh.PushAnswer(c.session);
        }
        LoginAccount a = account;
        LoginSequence login(fresh, a, hooks);
        EXPECT_EQ(login.Login(), c.result) << c.bind;
    }
}

TEST_F(Login, GoogleTokenFetchedThenUsed) {
    Open(kGoogle);
    t.SetEncrypted(true);
    // Only the value of the Auth line is used. The other two lines must not end up in the token.
    clientLoginReply = "SID=x\nLSID=y\nAuth=TOKEN123\n";
    t.PushAnswer(kSuccess);
    BindAnswers();
    ASSERT_EQ(Run(), 0);
    ASSERT_EQ(posted.size(), 1u);
    // The address is the user as typed plus the domain, with the @ percent-encoded because it
    // stands in a form body.
    EXPECT_EQ(posted[0], String("accountType=HOSTED_OR_GOOGLE&Email=Alice%40localhost&Passwd="
                                "alicepw&service=mail&Session=true"));
    // The owner is told of the new token once, which lets it keep the token and skip the fetch at
    // a later login.
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0], String("TOKEN123"));
    // The layout is that of PLAIN with the token as the password: 1 + 5 + 1 + 8 makes 15 bytes,
    // leading NUL included.
    EXPECT_EQ(t.Sent()[0],
              "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='X-GOOGLE-TOKEN'>" +
                  Base64EncodeText(String("\0Alice\0TOKEN123", 0, 15)) + "</auth>");
}

TEST_F(Login, GoogleTokenKeptIsNotFetchedAgainAndCaptchaIsKept) {
    Open(kGoogle);
    t.SetEncrypted(true);
    account.googleToken = "OLD";
    // A refused token ends the login as a failed sign-in. No new one is fetched within the same
    // run.
    t.PushAnswer(kFailure);
    EXPECT_EQ(Run(), -14001);
    EXPECT_TRUE(posted.empty());

    ScriptedTransport captcha;
    captcha.SetEncrypted(true);
    captcha.PushFeatures(kGoogle);
    captcha.OpenStream("localhost");
    clientLoginReply = "Error=CaptchaRequired\nCaptchaToken=CT1\nCaptchaUrl=Captcha?x\n";
    LoginAccount a = account;
    // The copy still holds the old token, and with it the login would not ask for a new one and so
    // never see the captcha reply.
    a.googleToken = String();
    LoginSequence login(captcha, a, hooks);
    EXPECT_EQ(login.Login(), -14002);
    // The captcha token is written into the caller's account, which must therefore outlive the
    // login.
    EXPECT_EQ(a.captchaToken, String("CT1"));
    EXPECT_TRUE(captcha.Sent().empty());
}

TEST_F(Login, StopRequestedFailsEveryStep) {
    Open(kProsodyTls);
    // Set before Run, because that is where the hooks are handed to the login.
    hooks.stopRequested = [] { return true; };
    t.SetEncrypted(true);
    // The script would let SASL pass, so the failure and the empty sent list come from the stop
    // alone.
    t.PushAnswer(kSuccess);
    EXPECT_EQ(Run(), -1);
    EXPECT_TRUE(t.Sent().empty());
}

TEST(LoginResource, FormAndStable) {
    String r = LoginSequence::Resource();
    EXPECT_TRUE(r.startsWith("zelvorant-WM_5.66.38_"));
    // A fixed prefix followed by exactly eight more characters.
    EXPECT_EQ(r.length(), String("zelvorant-WM_5.66.38_").length() + 8);
    // The value must not change between calls: the bind and legacy tests above call it again to
    // work out what the login sent.
    EXPECT_EQ(r, LoginSequence::Resource());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
