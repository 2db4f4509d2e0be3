#include "platform/wide_text_windows.h"

#include <errno.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/text.h"

namespace vornakel::platform {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool is_surrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

void append_utf16(std::wstring& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<wchar_t>(code));
    return;
  }
  code -= 0x10000;
  out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
  out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
}

// Appends `code` in UTF-8's form, a surrogate's code too.
void append_utf8(std::string& out, char32_t code) {
  const auto put = [&out](char32_t bits) {
    out.push_back(static_cast<char>(bits));
  };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

// `text` in UTF-8; false in `whole` when a surrogate had no pair (written
// as its code would be).
std::string to_utf8(std::wstring_view text, bool& whole) {
  std::string out;
  out.reserve(text.size());
  whole = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit =
        static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const auto low =
          static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (is_surrogate(unit)) whole = false;
    append_utf8(out, unit);
  }
  return out;
}

}  // namespace

std::optional<std::wstring> widen(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> code = next_utf8_character(text, at);
    if (!code) return std::nullopt;
    append_utf16(wide, *code);
  }
  return wide;
}

std::wstring widen_for_display(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    append_utf16(wide,
                 next_utf8_character(text, at).value_or(kReplacementCharacter));
  }
  return wide;
}

std::optional<std::string> narrow(std::wstring_view text) {
  bool whole = true;
  std::string bytes = to_utf8(text, whole);
  if (!whole) return std::nullopt;
  return bytes;
}

std::string narrow_marking(std::wstring_view text) {
  bool whole = true;
  return to_utf8(text, whole);
}

bool is_representable(std::string_view host_path) {
  return widen(host_path).has_value();
}

Failure unrepresentable(const std::string& host_path) {
  Failure failure = Failure::described(
      host_path, "the name is not UTF-8 text, so no Windows file can have it");
  failure.error_number = EILSEQ;
  return failure;
}

std::wstring wide_host_path(const std::string& host_path) {
  // The system's calls end a path at a NUL, so a path that holds one would
  // reach another file than the one named: it names no file at all, nor
  // does one that no wide name can spell.
  if (host_path.find('\0') != std::string::npos) return std::wstring();
  std::optional<std::wstring> converted = widen(host_path);
  if (!converted) return std::wstring();
  std::wstring wide = std::move(*converted);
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
