#include "xmpp/GoogleClientLogin.h"

#include "foundation/Encoding.h"

namespace {

// The value after key up to the end of its line.
String LineValue(const String& reply, const char* key) {
    int at = reply.indexOf(key);
    if (at < 0) {
        return String();
    }
    int start = at + String(key).length();
    int end = reply.indexOf("\n", start);
    String value = end < 0 ? reply.substring(start) : reply.substring(start, end);
    if (value.endsWith("\r")) {
        value = value.substring(0, value.length() - 1);
    }
    return value;
}

}  // namespace

String ClientLoginBody(const String& email, const String& password, const String& captchaToken,
                       const String& captchaAnswer) {
    String body = "accountType=HOSTED_OR_GOOGLE&Email=" + UrlEncode(email) +
                  "&Passwd=" + UrlEncode(password) + "&service=mail&Session=true";
    if (!captchaToken.isEmpty()) {
        body +=
            "&logintoken=" + UrlEncode(captchaToken) + "&logincaptcha=" + UrlEncode(captchaAnswer);
    }
    return body;
}

ClientLoginResult ParseClientLoginReply(const String& reply, const String& captchaAnswer) {
    ClientLoginResult result;
    if (reply.indexOf("Error=CaptchaRequired") >= 0) {
        if (captchaAnswer.isEmpty()) {
            result.code = -14002;
            result.captchaToken = LineValue(reply, "CaptchaToken=");
        } else {
            result.code = -14001;
        }
    } else if (reply.indexOf("Error=BadAuthentication") >= 0) {
        result.code = -14001;
    } else if (reply.indexOf("Error=") >= 0) {
        result.code = -1;
    } else if (reply.indexOf("Auth=") >= 0) {
        result.token = LineValue(reply, "Auth=");
        result.code = result.token.isEmpty() ? -1 : 0;
    }
    return result;
}

ClientLoginResult GoogleClientLogin(
    const String& endpoint, const String& email, const String& password, const String& captchaToken,
    const String& captchaAnswer, const std::function<String(const String&, const String&)>& post) {
    if (!endpoint.startsWith("https://") || !post) {
        return ClientLoginResult();
    }
    String reply = post(endpoint, ClientLoginBody(email, password, captchaToken, captchaAnswer));
    return ParseClientLoginReply(reply, captchaAnswer);
}
