#pragma once

#include <vector>

// What comes before a stream header that XML refuses as a declaration, or
// where one stands.
inline const std::vector<const char*> kMalformedDeclarations = {
    "<?xml?>",
    "<?xml encoding='UTF-8'?>",
    "<?xml version='1.0'encoding='UTF-8'?>",
    "<?xml version='1.0' foo='x'?>",
    "<?xml version='1.0' standalone='maybe'?>",
    "<?xml version='1.0' standalone='yes' encoding='UTF-8'?>",
    "<?xml version='1.0' encoding='1x'?>",
    "<?XML version='1.0'?>",
    " <?xml version='1.0'?>",
    "\xEF\xBB\xBF\xEF\xBB\xBF",
};
