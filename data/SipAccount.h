#pragma once

#include <cstdint>

#include "foundation/String.h"

// One SIP provider account of the calling service, one line of its reply.
// The password lives in memory only.
struct SipAccount {
    int32_t id = 0;
    String login;
    String server;
    int32_t port = 5060;
    String password;
    bool option1 = true;
    String proxy;
    bool option2 = true;
    String status;
    String statusDetail;
};
