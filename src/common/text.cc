#include "common/text.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>

namespace vornakel {

std::string vformat_text(const char* format, std::va_list args) {
  // One pass to learn the length, one to write the text.
  std::va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  // The string's own terminator takes the one vsnprintf writes.
  std::string out(static_cast<std::size_t>(needed), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string format_text(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string out = vformat_text(format, args);
  va_end(args);
  return out;
}

std::string escape_control_bytes(std::string_view text, bool c1_controls) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_control_byte(byte) ||
        (c1_controls && byte >= 0x80 && byte <= 0x9F)) {
      out += format_text("\\x%02X", unsigned{byte});
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::int32_t parse_decimal(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  // Unsigned arithmetic wraps by definition; the final cast keeps the low
  // 32 bits.
  std::uint32_t value = 0;
  for (const char digit :
       text.substr(0, text.find_first_not_of("0123456789"))) {
    value = value * 10u + static_cast<std::uint32_t>(digit - '0');
  }
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::int16_t parse_decimal16(std::string_view text) {
  return static_cast<std::int16_t>(parse_decimal(text));
}

namespace {

char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string to_upper_ascii_copy(std::string_view text) {
  std::string copy(text);
  std::ranges::transform(copy, copy.begin(), upper_ascii);
  return copy;
}

void ensure_trailing_backslash(std::string& dir) {
  if (dir.empty() || dir.back() != '\\') dir.push_back('\\');
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, upper_ascii, upper_ascii);
}

std::string count_of(std::uint64_t count, std::string_view noun) {
  return std::to_string(count) + ' ' + std::string(noun) +
         (count == 1 ? "" : "s");
}

std::optional<char32_t> next_utf8_character(std::string_view text,
                                            std::size_t& at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[at + i]);
  };
  // The lead byte's leading one bits count the character's bytes; none is
  // an ASCII character.
  const unsigned char lead = byte(0);
  const auto length = static_cast<std::size_t>(std::countl_one(lead));
  if (length == 0) {
    ++at;
    return lead;
  }
  // The least code of each length: a shorter one written so is overlong.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = length >= 2 && length <= 4 && text.size() - at >= length;
  char32_t code = lead & (0x7Fu >> length);
  for (std::size_t i = 1; valid && i < length; ++i) {
    valid = (byte(i) & 0xC0) == 0x80;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  valid = valid && code >= kLeast[length] && code <= 0x10FFFF && !surrogate;
  // Where no character starts, the next is looked for one byte on.
  at += valid ? length : 1;
  if (!valid) return std::nullopt;
  return code;
}

bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!next_utf8_character(text, at)) return false;
  }
  return true;
}

}  // namespace vornakel
