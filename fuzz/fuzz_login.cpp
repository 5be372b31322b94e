// links: xmpp
// The stream opening and the whole login (STARTTLS, compression, in-band
// registration, SASL, legacy authentication, bind and session) over the real
// socket transport, fed by a fake connection with arbitrary server bytes in
// arbitrary pieces: what a server, or anyone on the path before TLS, may
// send. Aborts when a secret leaves unencrypted, when a login succeeds with
// an empty JID, when DIGEST-MD5 succeeds without the server's valid
// rspauth, when it answers a first challenge of 2048 bytes or more or
// without algorithm=md5-sess, or when a server that did not prove itself is
// left without an abort.
//
// Input: one byte of switches (bit 0 TLS from the first byte, 1 STARTTLS
// wanted, 2 compression wanted, 3 in-band registration, 4 a Google token
// known beforehand, 5 TLS required), then pieces of one length byte and that many bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Base64.h"
#include "xmpp/LoginSequence.h"
#include "xmpp/SaslDigestMd5.h"
#include "xmpp/SocketTransport.h"

namespace {

const char* const kPassword = "pw-Secret-7";
const char* const kToken = "tok-Secret-9";
const char* const kCnonce = "fuzzcnonce";

// Everything that must never be written before TLS is on.
const char* const kSecrets[] = {kPassword, kToken, "mechanism='PLAIN'",
                                "mechanism='X-GOOGLE-TOKEN'", "<password>"};

class FuzzConnection : public StreamConnection {
  public:
    FuzzConnection(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    int Read(uint8_t* buffer, int offset, int count) override {
        if (piece_ == 0) {
            if (at_ >= size_) {
                return -1;
            }
            piece_ = data_[at_++];
            if (piece_ == 0) {
                return Read(buffer, offset, count);
            }
        }
        size_t n = std::min({static_cast<size_t>(count), piece_, size_ - at_});
        if (n == 0) {
            return -1;
        }
        std::memcpy(buffer + offset, data_ + at_, n);
        received.append(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        piece_ -= n;
        return static_cast<int>(n);
    }
    int Write(const uint8_t* data, int offset, int count) override {
        std::string text(reinterpret_cast<const char*>(data) + offset, static_cast<size_t>(count));
        if (!tls) {
            for (const char* secret : kSecrets) {
                if (text.find(secret) != std::string::npos) {
                    std::fprintf(stderr, "secret left unencrypted: %s\n", text.c_str());
                    std::abort();
                }
            }
        }
        written += text;
        return count;
    }
    int Connect(const String&, const String&, int ssl, const String&) override {
        tls = ssl != 0;
        return 0;
    }
    void Close() override {}
    void Abort() override { at_ = size_; }
    int StartCompression() override { return 0; }
    int StartTLS() override {
        tls = true;
        return 0;
    }

    bool tls = false;
    std::string written;
    std::string received;

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 1;  // after the switches
    size_t piece_ = 0;
};

// The text between the first open and close after from, or "".
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    size_t start = text.find(open);
    if (start == std::string::npos) {
        return std::string();
    }
    start += open.size();
    size_t end = text.find(close, start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// The socket transport, keeping the text of every SASL challenge and success
// the login read, as it read them.
class SaslRecordingTransport : public XmppTransport {
  public:
    explicit SaslRecordingTransport(XmppTransport& t) : t_(t) {}
    int OpenStream(const String& domain) override { return t_.OpenStream(domain); }
    int Connect(const String& domain, const String& host, const String& port,
                uint8_t ssl) override {
        return t_.Connect(domain, host, port, ssl);
    }
    void CloseStream() override { t_.CloseStream(); }
    void Disconnect() override { t_.Disconnect(); }
    bool HasMechanism(const String& name) override { return t_.HasMechanism(name); }
    StreamFeatures Features() override { return t_.Features(); }
    String StreamId() override { return t_.StreamId(); }
    int ReadStanza(XmlView& out) override {
        int result = t_.ReadStanza(out);
        if (result == 0 && (out.Name() == String("challenge") || out.Name() == String("success"))) {
            saslTexts.push_back(out.Text());
        }
        return result;
    }
    int Send(const String& text) override { return t_.Send(text); }
    int32_t TotalBytesIn() override { return t_.TotalBytesIn(); }
    int32_t BytesIn() override { return t_.BytesIn(); }
    int32_t TotalBytesOut() override { return t_.TotalBytesOut(); }
    int32_t BytesOut() override { return t_.BytesOut(); }
    void ResetCounters() override { t_.ResetCounters(); }
    void Abort() override { t_.Abort(); }
    int StartZlib() override { return t_.StartZlib(); }
    bool ZlibOffered() override { return t_.ZlibOffered(); }
    int StartTls() override { return t_.StartTls(); }
    bool StartTlsOffered() override { return t_.StartTlsOffered(); }
    bool IsEncrypted() override { return t_.IsEncrypted(); }

    std::vector<String> saslTexts;

  private:
    XmppTransport& t_;
};

// Whether the server sent the rspauth that proves it knows the password for
// the DIGEST-MD5 response the client wrote, in a challenge or success.
bool ServerProvedItself(const FuzzConnection& connection, const SaslRecordingTransport& read) {
    std::string response =
        Between(connection.written, "<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>", "<");
    const SaslDirectives mine = ReadSaslPayload(String::fromUtf8Bytes(response));
    String expected =
        DigestMd5RspAuth(mine.get("username"), mine.get("realm"), kPassword, mine.get("nonce"),
                         kCnonce, "auth", mine.get("digest-uri"), "00000001");
    for (const String& text : read.saslTexts) {
        if (ReadSaslPayload(text).get("rspauth") == expected) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    uint8_t switches = data[0];
    auto owned = std::make_unique<FuzzConnection>(data, size);
    FuzzConnection* connection = owned.get();
    SocketTransport transport(std::move(owned));

    LoginAccount account;
    account.user = "alice";
    account.password = kPassword;
    account.domain = "localhost";
    account.startTlsWanted = (switches & 2) != 0;
    account.startTlsRequired = (switches & 32) != 0;
    account.zlibWanted = (switches & 4) != 0;
    account.registerNew = (switches & 8) != 0;
    if ((switches & 16) != 0) {
        account.googleToken = kToken;
    }
    LoginHooks hooks;
    int ids = 0;
    hooks.nextStanzaId = [&ids] { return ++ids; };
    hooks.stopRequested = [] { return false; };
    hooks.postForm = [](const String&, const String&) { return String(); };
    hooks.makeCnonce = [] { return String(kCnonce); };

    SaslRecordingTransport recording(transport);
    if (recording.Connect("localhost", "h", "5222", switches & 1) != 0) {
        return 0;
    }
    LoginSequence login(recording, account, hooks);
    const int result = login.Login();
    const std::string& written = connection->written;
    const std::string response = "<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>";
    if (written.find(response) != std::string::npos) {
        const SaslDirectives first = recording.saslTexts.empty()
                                         ? SaslDirectives()
                                         : ReadSaslPayload(recording.saslTexts.front());
        if (first.bytes >= 2048 || !(first.get("algorithm") == String("md5-sess"))) {
            std::fprintf(stderr, "DIGEST-MD5 answered a challenge it must refuse\n");
            std::abort();
        }
    }
    if (result == LoginSequence::kServerNotProven &&
        written.find("<abort xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>") == std::string::npos) {
        std::fprintf(stderr, "a server that did not prove itself got no abort\n");
        std::abort();
    }
    if (result != 0) {
        return 0;
    }
    if (login.FullJid().isEmpty()) {
        std::fprintf(stderr, "logged in without a JID\n");
        std::abort();
    }
    if (connection->written.find("mechanism='DIGEST-MD5'") != std::string::npos &&
        !ServerProvedItself(*connection, recording)) {
        std::fprintf(stderr, "DIGEST-MD5 login without the server's rspauth\n");
        std::abort();
    }
    return 0;
}
