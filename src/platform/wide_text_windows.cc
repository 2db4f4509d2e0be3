#include "platform/wide_text_windows.h"

#include <errno.h>
#include <windows.h>

#include <cstdint>

#include "common/text.h"

namespace vornakel::platform {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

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

}  // namespace

std::optional<std::wstring> widen(std::string_view text) {
  if (!is_utf8(text)) return std::nullopt;
  return widen_for_display(text);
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
  // A surrogate without its pair is marked as no UTF-8 text.
  std::string bytes = narrow_marking(text);
  if (!is_utf8(bytes)) return std::nullopt;
  return bytes;
}

std::string narrow_marking(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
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
    append_utf8(out, unit);
  }
  return out;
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
  std::wstring wide = widen(host_path).value_or(std::wstring());
  // The plain calls take up to MAX_PATH - 1 characters, and a folder must
  // leave room for an 8.3 name after it (248).
  if (wide.size() < 248 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const std::optional<std::wstring> full =
      wide_text_of([&wide](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
      });
  if (!full) return wide;
  const std::wstring& absolute = *full;
  if (absolute.rfind(L"\\\\.\\", 0) == 0) return absolute;  // a device
  if (absolute.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + absolute.substr(2);  // \\server\share\...
  }
  return L"\\\\?\\" + absolute;
}

}  // namespace vornakel::platform
