#pragma once

#include <cstdint>

#include "foundation/String.h"

// One dial plan of the calling service: calls to numbers matching pattern go
// through the outside provider named provider.
struct DialPlan {
    int32_t number = 1;  // 1 to 999 once edited on the device
    String provider;
    String pattern;
    bool enabled = true;
    int32_t extraNumber = 0;
    String extraText;
    int32_t id = 0;  // 0: not yet known to the service
    bool optionFlag = false;
};
