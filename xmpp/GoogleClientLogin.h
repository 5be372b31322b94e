#pragma once

#include <functional>

#include "foundation/String.h"

// The form POST that trades an account's e-mail address and password for the
// token of SASL X-GOOGLE-TOKEN, and the reading of its key=value reply.
//
// Results: 0 with the token; -14001 bad credentials or a wrong CAPTCHA answer;
// -14002 a CAPTCHA must be solved (its token given); -1 any other reply or
// none.
struct ClientLoginResult {
    int code = -1;
    String token;         // with 0
    String captchaToken;  // with -14002
};

// The form body; the CAPTCHA fields only when captchaToken is not empty.
String ClientLoginBody(const String& email, const String& password, const String& captchaToken,
                       const String& captchaAnswer);

// Reads the reply; the first matching rule wins, so a reply holding both
// "Error=" and "Auth=" is an error.
ClientLoginResult ParseClientLoginReply(const String& reply, const String& captchaAnswer);

// Posts the form over HTTPS to endpoint with post (url, body → reply body, the
// empty text after a failure) and reads the reply.
ClientLoginResult GoogleClientLogin(
    const String& endpoint, const String& email, const String& password, const String& captchaToken,
    const String& captchaAnswer, const std::function<String(const String&, const String&)>& post);
