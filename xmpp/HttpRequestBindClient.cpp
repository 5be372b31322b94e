#include "xmpp/HttpRequestBindClient.h"

#include "xmpp/XmppTransport.h"

int HttpRequestBindClient::Post(const String& url, const Headers& headers, const String& body,
                                String* reply, int* status) {
    if (aborted_.load() || request_.open(url, body, "POST") != 0) {
        return -1;
    }
    for (const auto& [name, value] : headers) {
        request_.setHeader(name, value);
    }
    int result = request_.perform();
    *reply = request_.getResponse();
    *status = request_.getStatus();
    // An error status is the transport's to judge; only a missing answer fails here,
    // with its reason where the user can act on it.
    if (result == HttpRequest::kOk || *status >= 400) {
        return 0;
    }
    if (request_.timedOut() && !aborted_.load()) {
        return XmppTransport::kBindingNoAnswer;
    }
    return XmppTransport::RefusalCode(request_.certificateRefusal(), result);
}

void HttpRequestBindClient::Abort() {
    aborted_.store(true);
    request_.abort();
}
