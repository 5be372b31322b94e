#pragma once

#include <cstdint>

#include "foundation/String.h"

// One SIP provider account of the calling service, one line of its reply.
// The password lives in memory only.
struct SipAccount {
    int32_t id = 0;  // 0: not yet known to the service
    String userName;
    String server;
    int32_t port = 5060;
    String password;
    bool enabled = true;
    String numberText;
    bool optionFlag = true;
    String status;
    String statusDetail;
};
