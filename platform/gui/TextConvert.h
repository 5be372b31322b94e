#pragma once

#include <string>
#include <string_view>

// UTF-8 and UTF-16 conversion at the edge of the outside libraries, which
// speak UTF-8. Both directions are lenient: a malformed sequence or a lone
// surrogate becomes U+FFFD, so no input is refused.
namespace TextConvert {
std::string toUtf8(std::u16string_view text);
std::u16string toUtf16(std::string_view text);
}  // namespace TextConvert
