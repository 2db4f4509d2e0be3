#include "platform/wide_text_windows.h"

#include <errno.h>
#include <windows.h>

#include <cstdint>
#include <vector>

namespace vornakel::platform {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool is_surrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// The character that starts `text` at `at`, which moves past it; nullopt
// (with `at` past one byte) where no UTF-8 character starts. Overlong
// forms, surrogates and codes past U+10FFFF are no characters.
std::optional<char32_t> next_character(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    ++at;
    return std::nullopt;
  }
  if (text.size() - at < length) {
    ++at;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return std::nullopt;
    }
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || is_surrogate(code)) {
    ++at;
    return std::nullopt;
  }
  at += length;
  return code;
}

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
    const std::optional<char32_t> code = next_character(text, at);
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
                 next_character(text, at).value_or(kReplacementCharacter));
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
