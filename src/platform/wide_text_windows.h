// Text conversions for the Windows host, and its error codes as errno
// values. Inside, the programs' texts (their arguments, paths, variable
// values) are UTF-8, whatever the system's ANSI code page; the system's
// calls take and give wide (UTF-16) strings. Only the *_windows.cc files
// use this.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vornakel::platform {

// `text` (UTF-8) as a wide string, or nullopt when it is no UTF-8 text (a
// byte of another code page, an overlong or cut sequence, an encoded
// surrogate): no Windows name can hold it.
std::optional<std::wstring> widen(std::string_view text);

// `text` as a wide string for showing it: what is no UTF-8 text becomes
// the replacement character U+FFFD, one for each byte.
std::wstring widen_for_display(std::string_view text);

// `text` (UTF-16) in UTF-8, or nullopt when it holds a surrogate without
// its pair, which has no UTF-8 form.
std::optional<std::string> narrow(std::wstring_view text);

// `text` in UTF-8, a surrogate without its pair written as the three bytes
// that its code would take: no UTF-8 text, so widen() refuses it and a
// name that holds one is told as such where it is used.
std::string narrow_marking(std::wstring_view text);

// `host_path` as the wide path for a file call. A path too long for the
// plain calls is made absolute and given the "\\?\" prefix, which lifts the
// length limit. A path holding a NUL byte, or no UTF-8 text, gives an empty
// text, which names no file.
std::wstring wide_host_path(const std::string& host_path);

// The errno value that says what the system's `error` (GetLastError())
// says, EIO for one without a closer match: the one mapping, so that both
// hosts tell the same failure alike.
int errno_of(unsigned long error);

// The failure for a path that no Windows name can hold, being no UTF-8
// text (is_utf8()): EILSEQ, told in words that say so.
Failure unrepresentable(const std::string& host_path);

// The wide text that `call(buffer, size)` writes, for the system's calls
// that fill a buffer (GetFullPathNameW and the like): they give the length
// written, or the size needed (its NUL included) when the buffer is too
// small, and 0 when they fail. Asks for the size, then the text; nullopt
// when either call fails.
template <typename Call>
std::optional<std::wstring> wide_text_of(Call call) {
  const auto needed = call(nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring text(needed, L'\0');
  const auto length = call(text.data(), needed);
  if (length == 0 || length >= needed) return std::nullopt;
  text.resize(length);
  return text;
}

}  // namespace vornakel::platform
