// Code page 437, the character set of the DOS console, the BBS's caller
// texts and the banner's frame.
#pragma once

#include <string>
#include <string_view>

namespace vornakel::platform {

// Code page 437 bytes as UTF-8 text; bytes below 0x80 stay as they are.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace vornakel::platform
