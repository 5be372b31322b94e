#include "xmpp/LoginSequence.h"

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/Device.h"
#include "foundation/Digest.h"
#include "foundation/Encoding.h"
#include "foundation/StringUtil.h"
#include "xmpp/GoogleClientLogin.h"
#include "xmpp/Namespaces.h"
#include "xmpp/SaslDigestMd5.h"

namespace {

const char* const kSasl = kSaslNamespace;
const char* const kBindNamespace = "urn:ietf:params:xml:ns:xmpp-bind";
const char* const kLegacyAuthNamespace = "jabber:iq:auth";

String Base64OfBytes(const std::string& bytes) {
    std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1);
    int n = Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), out.data(),
                         static_cast<int>(bytes.size()));
    return String(out.data(), 0, n);
}

// NUL + user + NUL + secret in UTF-8: the PLAIN and X-GOOGLE-TOKEN message.
String PlainMessage(const String& user, const String& secret) {
    std::string bytes(1, '\0');
    bytes += user.toUtf8Bytes();
    bytes.push_back('\0');
    bytes += secret.toUtf8Bytes();
    String encoded = Base64OfBytes(bytes);
    std::fill(bytes.begin(), bytes.end(), '\0');
    return encoded;
}

// Names what came in place of the answer a login step waited for.
void UnexpectedAnswer(const char* step, XmlView& answer) {
    std::fprintf(stderr, "LoginSequence: unexpected answer to %s: <%s type='%s'>\n", step,
                 answer.Name().toUtf8Bytes().c_str(),
                 answer.Attribute("type").toUtf8Bytes().c_str());
}

}  // namespace

LoginSequence::LoginSequence(XmppTransport& transport, LoginAccount& account, LoginHooks hooks)
    : transport_(transport), account_(account), hooks_(std::move(hooks)) {}

String LoginSequence::Resource() {
    return "zelvorant-WM_" + AppVersion() + "_" + Md5Hex(DeviceId().toUTF8()).substring(0, 8);
}

int LoginSequence::Send(const String& text) {
    if (hooks_.stopRequested && hooks_.stopRequested()) {
        return kFailed;
    }
    return transport_.Send(text);
}

int LoginSequence::Read(XmlView& answer) {
    answer = XmlView();
    if (hooks_.stopRequested && hooks_.stopRequested()) {
        return kFailed;
    }
    return transport_.ReadElement(answer);
}

int LoginSequence::Exchange(const String& text, XmlView& answer) {
    int err = Send(text);
    return err != 0 ? err : Read(answer);
}

int LoginSequence::Restart() {
    if (hooks_.stopRequested && hooks_.stopRequested()) {
        return kFailed;
    }
    return transport_.OpenStream(account_.domain);
}

int LoginSequence::Login() {
    XmlView answer;
    int err = 0;
    if (account_.startTlsRequired && !transport_.IsEncrypted() && !transport_.StartTlsOffered()) {
        // Someone on the path may have removed the offer: going on would
        // send the login and every message in the clear.
        std::fprintf(stderr,
                     "LoginSequence::Login() TLS required but the server offers no STARTTLS\n");
        return kNeedsEncryption;
    }
    bool tlsWanted = account_.startTlsWanted || account_.startTlsRequired;
    if (tlsWanted && !transport_.IsEncrypted() && transport_.StartTlsOffered()) {
        if ((err = Exchange("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>", answer)) != 0) {
            return err;
        }
        if (!(answer.Name() == String("proceed"))) {
            std::fprintf(stderr, "LoginSequence::Login() STARTTLS refused\n");
            return kFailed;
        }
        if ((err = transport_.StartTls()) != 0) {
            std::fprintf(stderr, "LoginSequence::Login() TLS handshake failed, %d\n", err);
            return XmppTransport::IsCertificateRefusal(err) ? err : kTlsFailed;
        }
        if ((err = Restart()) != 0) {
            return err;
        }
    } else if (account_.zlibWanted && transport_.ZlibOffered()) {
        if ((err = Exchange("<compress xmlns='http://jabber.org/protocol/compress'><method>zlib"
                            "</method></compress>",
                            answer)) != 0) {
            return err;
        }
        if (answer.Name() == String("compressed")) {
            if ((err = transport_.StartZlib()) != 0 || (err = Restart()) != 0) {
                return err;
            }
        }
    }

    if (account_.registerNew) {
        if (!transport_.IsEncrypted()) {
            std::fprintf(stderr, "LoginSequence::Login() registration needs an encrypted stream\n");
            return kNeedsEncryption;
        }
        String request = "<iq type='set' id='" + String() + hooks_.nextStanzaId() +
                         "'><query xmlns='jabber:iq:register'><username>" +
                         XmlEscape(account_.user) + "</username><password>" +
                         XmlEscape(account_.password) + "</password></query></iq>";
        if ((err = Exchange(request, answer)) != 0) {
            return err;
        }
    }

    String resource = Resource();
    int result = SaslAuthenticate();
    if (result == kNoMechanism) {
        const StreamFeatures offered = transport_.Features();
        // Nothing not offered is tried: the legacy login's first question
        // would send the user name for nothing.
        if (!offered.LegacyAuthOffered()) {
            return NoSignIn(offered);
        }
        result = LegacyAuth(resource, transport_.StreamId());
        if (result == 0) {
            fullJid_ =
                account_.user.toLowerCase() + "@" + account_.domain.toLowerCase() + "/" + resource;
        } else if (result == kFailed && plaintextRefused_) {
            result = kPasswordOnlyInClear;
        }
        return result;
    }
    if (result != 0) {
        return result;
    }
    if ((err = Restart()) != 0) {
        return err;
    }
    return BindAndSession(resource);
}

int LoginSequence::NoSignIn(const StreamFeatures& offered) {
    if (plaintextRefused_) {
        return kPasswordOnlyInClear;
    }
    if (!transport_.IsEncrypted() && offered.StartTlsOffered()) {
        std::fprintf(stderr,
                     "LoginSequence::Login() the server offers no sign-in before encryption\n");
        return kEncryptionRequired;
    }
    failureDetail_ = offered.MechanismList();
    std::fprintf(stderr, "LoginSequence::Login() no known sign-in method among: %s\n",
                 ReplaceAll(failureDetail_, "\n", ", ").toUtf8Bytes().c_str());
    return kNoMechanism;
}

int LoginSequence::BindAndSession(const String& resource) {
    XmlView answer;
    int err = Exchange("<iq type='set' id='" + String() + hooks_.nextStanzaId() +
                           "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>" +
                           XmlEscape(resource) + "</resource></bind></iq>",
                       answer);
    if (err != 0) {
        return err;
    }
    if (!(answer.Name() == String("iq")) || !(answer.Attribute("type") == String("result"))) {
        UnexpectedAnswer("bind", answer);
        return kFailed;
    }
    String jid = answer.Child("bind", kBindNamespace).Child("jid", kBindNamespace).Text();
    if (jid.isEmpty()) {
        return kFailed;
    }
    fullJid_ = jid;
    err = Exchange("<iq to='" + XmlEscape(account_.domain) + "' type='set' id='" + String() +
                       hooks_.nextStanzaId() +
                       "'><session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq>",
                   answer);
    if (err != 0) {
        return err;
    }
    if (!(answer.Name() == String("iq")) || !(answer.Attribute("type") == String("result"))) {
        UnexpectedAnswer("session", answer);
        return kFailed;
    }
    return 0;
}

int LoginSequence::SaslAuthenticate() {
    bool encrypted = transport_.IsEncrypted();
    if (transport_.HasMechanism("DIGEST-MD5")) {
        return DigestMd5();
    }
    if (transport_.HasMechanism("PLAIN")) {
        if (encrypted) {
            return PlainToken("PLAIN", account_.password);
        }
        plaintextRefused_ = true;
    }
    if (transport_.HasMechanism("X-GOOGLE-TOKEN")) {
        if (encrypted) {
            return GoogleToken();
        }
        plaintextRefused_ = true;
    }
    if (plaintextRefused_) {
        std::fprintf(stderr,
                     "LoginSequence::SaslAuthenticate() PLAIN or X-GOOGLE-TOKEN offered on an "
                     "unencrypted stream, not used\n");
    }
    return kNoMechanism;
}

int LoginSequence::DigestMd5() {
    XmlView answer;
    int err = Exchange(String("<auth xmlns='") + kSasl + "' mechanism='DIGEST-MD5'/>", answer);
    if (err != 0) {
        return err;
    }
    if (answer.Name() == String("failure")) {
        return kAuthFailed;
    }
    if (!(answer.Name() == String("challenge"))) {
        UnexpectedAnswer("DIGEST-MD5", answer);
        return kFailed;
    }
    const SaslDirectives challenge = ReadSaslPayload(answer.Text());
    const char* refusal =
        challenge.refusal != nullptr ? challenge.refusal : DigestChallengeRefusal(challenge);
    if (refusal != nullptr) {
        // Any answer would be computed over values the server never sent;
        // the server's reply to the abort is of no use.
        std::fprintf(stderr, "LoginSequence::DigestMd5() challenge not answered: %s\n", refusal);
        Send(String("<abort xmlns='") + kSasl + "'/>");
        return kChallengeRefused;
    }
    String realm = challenge.get("realm");
    if (realm.isEmpty()) {
        realm = account_.domain;
    }
    String nonce = challenge.get("nonce");
    String cnonce = hooks_.makeCnonce ? hooks_.makeCnonce() : RandomAlphanumeric(16);
    String user = account_.user.toLowerCase();
    String digestUri = "xmpp/" + account_.domain;
    String response = DigestMd5Response(user, realm, account_.password, nonce, cnonce, "auth",
                                        digestUri, "00000001");
    String expected = DigestMd5RspAuth(user, realm, account_.password, nonce, cnonce, "auth",
                                       digestUri, "00000001");
    String text = "username=" + SaslQuoted(user) + ",realm=" + SaslQuoted(realm) +
                  ",nonce=" + SaslQuoted(nonce) + ",cnonce=" + SaslQuoted(cnonce) +
                  ",nc=00000001,qop=auth,digest-uri=" + SaslQuoted(digestUri) +
                  ",response=" + response + ",charset=utf-8";
    err = Exchange(String("<response xmlns='") + kSasl + "'>" + Base64OfBytes(text.toUtf8Bytes()) +
                       "</response>",
                   answer);
    if (err != 0) {
        return err;
    }
    // Whatever the server sends, the login goes on only once it has proved
    // that it knows the password too.
    auto notProven = [this](const char* why) {
        std::fprintf(stderr, "LoginSequence::DigestMd5() the server did not prove itself: %s\n",
                     why);
        Send(String("<abort xmlns='") + kSasl + "'/>");
        return kServerNotProven;
    };
    bool serverProven = false;
    if (answer.Name() == String("challenge")) {
        if (!(ReadSaslPayload(answer.Text()).get("rspauth") == expected)) {
            return notProven("no matching rspauth in the second challenge");
        }
        serverProven = true;
        if ((err = Exchange(String("<response xmlns='") + kSasl + "'/>", answer)) != 0) {
            return err;
        }
    }
    if (answer.Name() == String("failure")) {
        return kAuthFailed;
    }
    if (!(answer.Name() == String("success"))) {
        UnexpectedAnswer("the DIGEST-MD5 response", answer);
        return kFailed;
    }
    String data = answer.Text();
    if (!data.isEmpty()) {
        if (!(ReadSaslPayload(data).get("rspauth") == expected)) {
            return notProven("no matching rspauth in success");
        }
        serverProven = true;
    }
    if (!serverProven) {
        return notProven("no rspauth");
    }
    return 0;
}

int LoginSequence::PlainToken(const char* mechanism, const String& secret) {
    XmlView answer;
    int err = Exchange(String("<auth xmlns='") + kSasl + "' mechanism='" + mechanism + "'>" +
                           PlainMessage(account_.user, secret) + "</auth>",
                       answer);
    if (err != 0) {
        return err;
    }
    if (answer.Name() == String("success")) {
        return 0;
    }
    if (answer.Name() == String("failure")) {
        return kAuthFailed;
    }
    UnexpectedAnswer(mechanism, answer);
    return kFailed;
}

int LoginSequence::GoogleToken() {
    if (account_.googleToken.isEmpty()) {
        ClientLoginResult r = GoogleClientLogin(
            hooks_.clientLoginEndpoint, account_.user + "@" + account_.domain, account_.password,
            account_.captchaToken, account_.captchaAnswer, hooks_.postForm);
        if (r.code == kCaptchaRequired) {
            account_.captchaToken = r.captchaToken;
        }
        if (r.code != 0) {
            return r.code;
        }
        account_.googleToken = r.token;
        if (hooks_.onGoogleToken) {
            hooks_.onGoogleToken(r.token);
        }
    }
    return PlainToken("X-GOOGLE-TOKEN", account_.googleToken);
}

int LoginSequence::LegacyAuth(const String& resource, const String& streamId) {
    XmlView answer;
    String user = XmlEscape(account_.user);
    int err = Exchange("<iq type='get' id='auth_1'><query xmlns='jabber:iq:auth'><username>" +
                           user + "</username></query></iq>",
                       answer);
    if (err != 0) {
        return err;
    }
    if (!(answer.Attribute("type") == String("result"))) {
        return kFailed;
    }
    XmlView query = answer.Child("query", kLegacyAuthNamespace);
    String proof;
    if (!query.Child("digest", kLegacyAuthNamespace).IsEmpty()) {
        proof = "<digest>" + Sha1Hex((streamId + account_.password).toUTF8()) + "</digest>";
    } else if (!query.Child("password", kLegacyAuthNamespace).IsEmpty()) {
        if (!transport_.IsEncrypted()) {
            std::fprintf(stderr,
                         "LoginSequence::LegacyAuth() only the plain password is offered, on an "
                         "unencrypted stream\n");
            return kPasswordOnlyInClear;
        }
        proof = "<password>" + XmlEscape(account_.password) + "</password>";
    } else {
        return kFailed;
    }
    err = Exchange("<iq type='set' id='auth_2'><query xmlns='jabber:iq:auth'><username>" + user +
                       "</username>" + proof + "<resource>" + XmlEscape(resource) +
                       "</resource></query></iq>",
                   answer);
    if (err != 0) {
        return err;
    }
    return answer.Attribute("type") == String("result") ? 0 : kAuthFailed;
}
