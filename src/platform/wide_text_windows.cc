#include "platform/wide_text_windows.h"

#include <windows.h>

#include <climits>
#include <vector>

namespace vornakel::platform {

namespace {

// Converts `text` to the ANSI code page into `out` (when not null) and
// returns the number of bytes, 0 on failure. `lossy`, when given, tells
// whether a character had no form there. UTF-8, which a system may use as
// its ANSI code page, spells every character but takes no fallback options.
int to_ansi(std::wstring_view text, char* out, int size, BOOL* lossy) {
  const int length = static_cast<int>(text.size());
  if (::GetACP() == CP_UTF8) {
    if (lossy != nullptr) *lossy = FALSE;
    return ::WideCharToMultiByte(
        CP_UTF8, lossy != nullptr ? WC_ERR_INVALID_CHARS : 0, text.data(),
        length, out, size, nullptr, nullptr);
  }
  // Best-fit mapping would turn a name into a different name; a plain '?'
  // is never a file name.
  return ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                               length, out, size, "?", lossy);
}

}  // namespace

std::wstring widen(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int needed =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), needed);
  return wide;
}

std::optional<std::string> narrow(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  BOOL lossy = FALSE;
  const int needed = to_ansi(text, nullptr, 0, &lossy);
  if (needed <= 0 || lossy) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  if (to_ansi(text, bytes.data(), needed, &lossy) != needed || lossy) {
    return std::nullopt;
  }
  return bytes;
}

std::string narrow_replacing(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::string();
  const int needed = to_ansi(text, nullptr, 0, nullptr);
  if (needed <= 0) return std::string();
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  const int written = to_ansi(text, bytes.data(), needed, nullptr);
  bytes.resize(static_cast<std::size_t>(written > 0 ? written : 0));
  return bytes;
}

std::wstring wide_host_path(const std::string& host_path) {
  // The system's calls end a path at a NUL, so a path that holds one would
  // reach another file than the one named: it names no file at all.
  if (host_path.find('\0') != std::string::npos) return std::wstring();
  std::wstring wide = widen(host_path);
  // The plain calls take up to MAX_PATH - 1 characters, and a folder must
  // leave room for an 8.3 name after it (248).
  if (wide.size() < 248 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::vector<wchar_t> full(needed);
  const DWORD written =
      ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (written == 0 || written >= needed) return wide;
  std::wstring absolute(full.data(), written);
  if (absolute.rfind(L"\\\\.\\", 0) == 0) return absolute;  // a device
  if (absolute.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + absolute.substr(2);  // \\server\share\...
  }
  return L"\\\\?\\" + absolute;
}

}  // namespace vornakel::platform
