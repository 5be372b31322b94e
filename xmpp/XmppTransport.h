#pragma once

#include <cstdint>

#include "foundation/String.h"
#include "foundation/XmlView.h"
#include "platform/net/NetResult.h"
#include "xmpp/StreamFeatures.h"

// How the session and the login talk to the server without knowing how the
// bytes travel: one XML stream over a socket (SocketTransport) or stanzas in
// HTTP requests (HttpBindTransport). Results are 0 for success and a negative
// code for failure unless said otherwise.
//
// Threads: the connection thread does everything but Send, which any thread
// may call, and Abort and CloseStream, which come from the thread stopping
// the connection.
class XmppTransport {
  public:
    // Results of Connect and StartTls when the TLS handshake refused the
    // server's certificate, by the reason the user is told.
    static constexpr int kCertificateOtherName = -14011;
    static constexpr int kCertificateExpired = -14012;
    static constexpr int kCertificateNotYetValid = -14013;
    static constexpr int kCertificateUntrusted = -14014;
    static bool IsCertificateRefusal(int code) {
        return code <= kCertificateOtherName && code >= kCertificateUntrusted;
    }
    // The code of a refusal; otherwise when the certificate was not refused.
    static int RefusalCode(CertificateRefusal refusal, int otherwise) {
        switch (refusal) {
            case CertificateRefusal::kNone:
                return otherwise;
            case CertificateRefusal::kOtherName:
                return kCertificateOtherName;
            case CertificateRefusal::kExpired:
                return kCertificateExpired;
            case CertificateRefusal::kNotYetValid:
                return kCertificateNotYetValid;
            case CertificateRefusal::kUntrusted:
                return kCertificateUntrusted;
        }
        return otherwise;
    }
    // HTTP binding: a request got no answer in time from the connection
    // manager (it took the connection and said nothing).
    static constexpr int kBindingNoAnswer = -15002;
    // ReadStanza's code when a stanza over the stream reader's limit could
    // not be passed over: the stream was ended with policy-violation.
    static constexpr int kStanzaTooLarge = -15001;
    // ReadStanza's code when the server's stream broke XML or XMPP's rules
    // (not well-formed, markup XMPP does not allow, an encoding other than
    // UTF-8): the stream was ended with the stream error that says which.
    static constexpr int kStreamBroken = -15003;
    // The server ended the stream because it does not serve the account's
    // domain (host-unknown, host-gone; over HTTP binding, a session refused
    // for its address): no attempt with this address can succeed.
    static constexpr int kHostUnknown = -15004;
    // The server ended the stream with the conflict condition: the account
    // signed in elsewhere with the same resource. Not to be retried by
    // itself, or the two copies take the stream from each other for ever.
    static constexpr int kSignedInElsewhere = -14015;
    // The failure a stream error from the server (RFC 6120 4.9) ends the
    // stream with, by its condition: kSignedInElsewhere for conflict,
    // kHostUnknown for host-unknown and host-gone, else -1; 0 when element
    // is no stream error.
    static int StreamErrorFailure(XmlView element);

    virtual ~XmppTransport() = default;

    // Opens the stream, or restarts it after TLS, compression or SASL, and
    // reads the new stream features; what earlier features offered is
    // forgotten.
    virtual int OpenStream(const String& domain) = 0;
    // Connects to host:port (TLS from the first byte when ssl is 1) and opens
    // the stream. The server's certificate must name domain (RFC 6120
    // 13.7.2.1), never host: a forged SRV answer or a mistyped connect host
    // must not lead to a server that proves only its own name.
    virtual int Connect(const String& domain, const String& host, const String& port,
                        uint8_t ssl) = 0;
    // Sends the closing texts of the stream.
    virtual void CloseStream() = 0;
    virtual void Disconnect() = 0;
    // The current features offer this SASL mechanism (exact name).
    virtual bool HasMechanism(const String& name) = 0;
    // What the current features offer, as the server sent them (a starttls
    // offer included where this transport cannot take it).
    virtual StreamFeatures Features() { return StreamFeatures(); }
    // The server's stream id (HTTP binding: the session id).
    virtual String StreamId() = 0;
    // The next complete top-level element, valid until the next read; blocks
    // until one arrives, the connection fails or Abort is called.
    // kStanzaTooLarge when the stream ended at the reader's limit,
    // kStreamBroken when it ended at the server's fault.
    virtual int ReadStanza(XmlView& out) = 0;
    // What the login and the session read through (the stream's features
    // too): the next element as ReadStanza gives it, but a stream error from
    // the server ends the read with its StreamErrorFailure, so that whatever
    // step it comes in place of, the user learns why the stream ended.
    int ReadElement(XmlView& out);
    // The stanzas over the reader's limit that ReadStanza passed over since
    // the last call; the stream goes on after them.
    virtual int TakeStanzasSkipped() { return 0; }
    // The sender of the last stanza passed over, when it could be read.
    virtual String LastSkippedFrom() { return String(); }
    // Writes one stanza text.
    virtual int Send(const String& text) = 0;
    virtual int32_t TotalBytesIn() = 0;
    virtual int32_t BytesIn() = 0;
    virtual int32_t TotalBytesOut() = 0;
    virtual int32_t BytesOut() = 0;
    virtual void ResetCounters() = 0;
    // Makes a blocked read end with an error, now and for good. Any thread.
    virtual void Abort() = 0;
    // Both fail when the server sent anything after its <compressed/> or
    // <proceed/>: those bytes came before the layer changed and must not be
    // read as if they had come through it.
    virtual int StartZlib() = 0;
    virtual bool ZlibOffered() = 0;
    virtual int StartTls() = 0;
    virtual bool StartTlsOffered() = 0;
    // True when what is sent can be read by no one but the server: TLS on the
    // socket, or HTTP binding over https. Passwords and tokens travel only then.
    virtual bool IsEncrypted() = 0;
    // After a failure: the stanzas that other threads' Send took (returning
    // 0) and that never went out, in order; emptied by the call. Transports
    // that write at once have none.
    virtual String TakeUnsent() { return String(); }
};
