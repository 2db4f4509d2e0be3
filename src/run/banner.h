// The console banner shown at the start of every run.
#pragma once

#include <string>

namespace vornakel {

// The clear-screen sequence followed by the framed banner, in code page 437
// bytes and ANSI colour sequences.
std::string banner_text();

}  // namespace vornakel
