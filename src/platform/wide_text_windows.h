// Text conversions for the Windows host. The program's own texts (its
// arguments, paths, variable values) are narrow strings in the system's ANSI
// code page, as the C runtime hands the arguments over; the system's calls
// take and give wide (UTF-16) strings. Only the *_windows.cc files use this.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vornakel::platform {

// `text` as a wide string. Bytes the code page does not define become the
// system's replacement character, so such a path names no existing file.
std::wstring widen(std::string_view text);

// `text` in the ANSI code page, or nullopt when a character has no form
// there (a name that the program could not spell).
std::optional<std::string> narrow(std::wstring_view text);

// `text` in the ANSI code page, with '?' for a character that has no form
// there, as the C runtime spells such texts.
std::string narrow_replacing(std::wstring_view text);

// `host_path` as the wide path for a file call. A path too long for the
// plain calls is made absolute and given the "\\?\" prefix, which lifts the
// length limit. A path holding a NUL byte gives an empty text, which names
// no file.
std::wstring wide_host_path(const std::string& host_path);

}  // namespace vornakel::platform
