// The console banner shown at the start of every run.
#pragma once

#include <string>
#include <string_view>

namespace vornakel {

// `text` centred in `width` columns: the spare blanks split evenly, the odd
// one going to the right. Text wider than `width` is returned unchanged.
std::string centre_text(std::string_view text, std::size_t width);

// The clear-screen sequence followed by the framed banner, in code page 437
// bytes and ANSI colour sequences.
std::string banner_text();

}  // namespace vornakel
