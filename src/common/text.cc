#include "common/text.h"

namespace vornakel {

std::int32_t parse_decimal(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Unsigned arithmetic wraps by definition; the final cast keeps the low
  // 32 bits.
  std::uint32_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10u + static_cast<std::uint32_t>(text[pos] - '0');
    ++pos;
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::int16_t parse_decimal16(std::string_view text) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<std::uint32_t>(parse_decimal(text)) & 0xFFFFu));
}

void to_upper_ascii(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string to_upper_ascii_copy(std::string_view text) {
  std::string copy(text);
  to_upper_ascii(copy);
  return copy;
}

void ensure_trailing_backslash(std::string& dir) {
  if (dir.empty() || dir.back() != '\\') dir.push_back('\\');
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace vornakel
