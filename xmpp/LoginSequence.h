#pragma once

#include <functional>

#include "foundation/String.h"
#include "foundation/XmlView.h"
#include "xmpp/XmppTransport.h"

// The account data the login needs; the Google fields may change during it.
struct LoginAccount {
    String user;  // node part of the JID
    String password;
    String domain;
    bool registerNew = false;
    bool zlibWanted = false;
    // STARTTLS is taken whenever the server offers it (a plain TCP stream);
    // required: a stream that offers none is refused rather than used in
    // the clear.
    bool startTlsWanted = false;
    bool startTlsRequired = false;
    String googleToken;  // filled by ClientLogin when empty
    String captchaToken;
    String captchaAnswer;
};

// What the login asks of its session.
struct LoginHooks {
    std::function<int()> nextStanzaId;
    // True once the connection is being stopped: every step then fails.
    std::function<bool()> stopRequested;
    // A new Google token was fetched.
    std::function<void(const String&)> onGoogleToken;
    // HTTPS form POST for ClientLogin: (url, body) → reply body, "" on failure.
    std::function<String(const String&, const String&)> postForm;
    String clientLoginEndpoint;
    // The client nonce of DIGEST-MD5; 16 random letters and digits when empty.
    std::function<String()> makeCnonce;
};

// Negotiates the stream and logs in, in strict request and answer steps:
//
//   [STARTTLS → proceed → TLS → restart]  or  [compress → compressed → zlib → restart]
//   [register (encrypted streams only)]
//   SASL: DIGEST-MD5 | PLAIN | X-GOOGLE-TOKEN  ──none usable──▶ legacy iq:auth (if offered)
//     └─ success → restart → bind → session
//
// STARTTLS is taken whenever it is offered and wanted (compression then is
// not negotiated); an account that requires TLS gets kNeedsEncryption when
// the server offers no STARTTLS. PLAIN, X-GOOGLE-TOKEN, the registration and the legacy password
// field are used only over an encrypted transport; a server that offers nothing else over a plain
// stream gets kPasswordOnlyInClear. The legacy login runs only when the features offer it; a
// server with no usable sign-in gets kEncryptionRequired when it asks for TLS first, else
// kNoMechanism with the offered mechanisms as FailureDetail. Only <success/> ends SASL well;
// DIGEST-MD5 also needs the server's rspauth to match, else it is aborted with
// kServerNotProven; a challenge it cannot answer is aborted with kChallengeRefused.
class LoginSequence {
  public:
    static constexpr int kFailed = -1;
    static constexpr int kAuthFailed = -14001;
    static constexpr int kCaptchaRequired = -14002;
    // The server offers no sign-in this program knows (FailureDetail names
    // what it offers).
    static constexpr int kNoMechanism = -14003;
    // The account requires TLS and no STARTTLS is offered, or a new account
    // would be registered on a stream without TLS.
    static constexpr int kNeedsEncryption = -14004;
    // The TLS handshake after STARTTLS failed (an untrusted or wrong
    // certificate, or no common protocol).
    static constexpr int kTlsFailed = -14005;
    // The account asks for TLS and the HTTP binding address is not https:
    // the session refuses it before sending anything.
    static constexpr int kBindingNotEncrypted = -14006;
    // The server takes the password (or token) only unencrypted: PLAIN or
    // the legacy password field offered, on a stream without TLS.
    static constexpr int kPasswordOnlyInClear = -14007;
    // The server offers no sign-in until the stream is encrypted (it offers
    // STARTTLS, which this transport cannot take), on a stream without TLS.
    static constexpr int kEncryptionRequired = -14008;
    // The server's DIGEST-MD5 challenge cannot be answered (not Base64, not
    // UTF-8, broken, no nonce, no "auth" offered, a single directive twice):
    // the exchange was aborted.
    static constexpr int kChallengeRefused = -14009;
    // The server did not prove that it knows the password (DIGEST-MD5's
    // rspauth wrong, missing, repeated or unreadable): the exchange was
    // aborted. Not to be retried by itself: each attempt would hand such a
    // server one more response to try passwords against.
    static constexpr int kServerNotProven = -14016;

    LoginSequence(XmppTransport& transport, LoginAccount& account, LoginHooks hooks);

    // 0 when logged in (FullJid set), else a failure code.
    int Login();
    int SaslAuthenticate();
    int LegacyAuth(const String& resource, const String& streamId);

    const String& FullJid() const { return fullJid_; }
    // With kNoMechanism: the mechanisms the server offered, for the user,
    // one a line.
    const String& FailureDetail() const { return failureDetail_; }

    // "zelvorant-WM_" + version + "_" + 8 hex digits of the device id's MD5.
    static String Resource();

  private:
    int Send(const String& text);
    int Read(XmlView& answer);
    int Exchange(const String& text, XmlView& answer);
    int Restart();
    int DigestMd5();
    int PlainToken(const char* mechanism, const String& secret);
    int GoogleToken();
    int BindAndSession(const String& resource);
    // Why no sign-in could start: nothing usable offered.
    int NoSignIn(const StreamFeatures& offered);

    XmppTransport& transport_;
    LoginAccount& account_;
    LoginHooks hooks_;
    String fullJid_;
    String failureDetail_;
    bool plaintextRefused_ = false;  // a mechanism was skipped for lack of encryption
};
