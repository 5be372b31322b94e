#pragma once

#include <string>
#include <string_view>

// UTF-8 and UTF-16 conversion at the edge of the outside libraries, which
// speak UTF-8. Both directions are lenient: a malformed sequence or a lone
// surrogate becomes U+FFFD, so no input is refused.
namespace TextConvert {
std::string toUtf8Bytes(std::u16string_view text);
std::u16string fromUtf8Bytes(std::string_view text);
}  // namespace TextConvert
