/*
 * Drives an XmppSocket through the opening steps of an XMPP session by writing literal XML and
 * searching the raw replies for marker strings; nothing is parsed. The reads go through
 * ReadUntilDone, which runs a Watchdog beside its loop. A session calls StartTlsByHand, then
 * LoginPlain, then Exchange, because the login relies on the stream that the step before it left
 * open.
 */
#include "tests/net/RawXmpp_support.h"

#include <chrono>

#include "foundation/Base64.h"

namespace {

const char* const kHeader =
    "<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";

}  // namespace

// The thread keeps a reference to the socket, so the socket must outlive the watchdog.
Watchdog::Watchdog(XmppSocket& socket)
    : thread_([this, &socket] {
          std::unique_lock<std::mutex> hold(lock_);
          if (!stopped_.wait_for(hold, std::chrono::milliseconds(kServerWaitMs),
                                 [this] { return done_; })) {
              socket.Abort();
          }
      }) {}

Watchdog::~Watchdog() {
    {
        // Setting done_ under the lock keeps the change from slipping between the thread's check
        // and its sleep, where the wake-up would be lost. After the join no Abort can come.
        std::lock_guard<std::mutex> hold(lock_);
        done_ = true;
    }
    stopped_.notify_all();
    thread_.join();
}

int WriteText(XmppSocket& socket, const std::string& text) {
    return socket.Write(reinterpret_cast<const uint8_t*>(text.data()), 0,
                        static_cast<int>(text.size()));
}

std::string ReadUntil(XmppSocket& socket, const std::string& marker) {
    return ReadUntilDone(socket, [&marker](const std::string& got) {
        return got.find(marker) != std::string::npos;
    });
}

std::string ReadUntilDone(XmppSocket& socket, const std::function<bool(const std::string&)>& done) {
    // One watchdog spans the whole loop, so the limit is for the complete answer and a slow
    // trickle of bytes does not extend it.
    Watchdog watchdog(socket);
    std::string got;
    uint8_t buffer[4096];
    while (!done(got)) {
        int n = socket.Read(buffer, 0, sizeof buffer);
        if (n <= 0) {
            break;
        }
        got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    return got;
}

std::string OpenStream(XmppSocket& socket) {
    if (WriteText(socket, kHeader) <= 0) {
        return "";
    }
    return ReadUntil(socket, "</stream:features>");
}

bool StartTlsByHand(XmppSocket& socket) {
    // The steps run in this order and stop at the first failure. XMPP requires a new stream after
    // the handshake, hence the second OpenStream below.
    if (OpenStream(socket).find("<starttls") == std::string::npos ||
        WriteText(socket, "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>") <= 0 ||
        ReadUntil(socket, "<proceed").find("<proceed") == std::string::npos ||
        socket.StartTLS() != 0) {
        return false;
    }
    std::string features = OpenStream(socket);
    return features.find("<mechanisms") != std::string::npos &&
           features.find("<starttls") == std::string::npos;
}

std::string LoginPlain(XmppSocket& socket, const std::string& user, const std::string& password,
                       const std::string& resource) {
    // PLAIN separates its fields with NUL bytes, the first field being empty here: user "ann" with
    // password "pw" makes 1 + 3 + 1 + 2 = 7 bytes. A "\0" literal would add nothing, so the NULs
    // are built by count.
    std::string credentials = std::string(1, '\0') + user + std::string(1, '\0') + password;
    String encoded =
        Base64EncodeText(String(credentials.data(), 0, static_cast<int>(credentials.size())));
    std::string auth = "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" +
                       encoded.bytes() + "</auth>";
    if (WriteText(socket, auth) <= 0 ||
        ReadUntil(socket, "<success").find("<success") == std::string::npos ||
        OpenStream(socket).find("<bind") == std::string::npos) {
        return "";
    }
    std::string bound = Exchange(socket,
                                 "<iq type='set' id='bind1'><bind "
                                 "xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>" +
                                     resource + "</resource></bind></iq>",
                                 "bind1");
    auto begin = bound.find("<jid>");
    auto end = bound.find("</jid>");
    if (begin == std::string::npos || end == std::string::npos) {
        return "";
    }
    // 5 is the length of "<jid>": in "<jid>a@b/c</jid>" begin is 0 and end is 10, which leaves the
    // 5 characters between.
    return bound.substr(begin + 5, end - begin - 5);
}

std::string Exchange(XmppSocket& socket, const std::string& iq, const std::string& id) {
    if (WriteText(socket, iq) <= 0) {
        return "";
    }
    // The answer carries the id in either quote style and may close itself.
    return ReadUntilDone(socket, [&id](const std::string& got) {
        // The closing quote is part of the search, so "bind1" does not match an id of "bind12".
        size_t at = got.find("id='" + id + "'");
        if (at == std::string::npos) {
            at = got.find("id=\"" + id + "\"");
        }
        size_t tagEnd = at == std::string::npos ? std::string::npos : got.find('>', at);
        if (tagEnd == std::string::npos) {
            return false;
        }
        // A slash before '>' means the element closed itself; otherwise the text must run on to
        // </iq>. Any earlier stanzas stay in the result.
        return got[tagEnd - 1] == '/' || got.find("</iq>", tagEnd) != std::string::npos;
    });
}
