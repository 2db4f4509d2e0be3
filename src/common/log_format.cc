#include "common/log_format.h"

#include "common/text.h"

namespace vornakel::log_format {

namespace {

// The byte that an escape at `at` of `text` stands for, or nullopt when no
// escape starts there.
std::optional<unsigned char> escape_at(std::string_view text, std::size_t at) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  const std::string_view escape = text.substr(at, 4);
  if (escape.size() < 4 || !escape.starts_with("\\x")) return std::nullopt;
  const std::size_t high = kHexDigits.find(escape[2]);
  const std::size_t low = kHexDigits.find(escape[3]);
  if (high == std::string_view::npos || low == std::string_view::npos) {
    return std::nullopt;
  }
  const auto value = static_cast<unsigned char>(high * 16 + low);
  if (!is_control_byte(value) && value != '\\') return std::nullopt;
  return value;
}

}  // namespace

std::string escape_caller_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The bytes after a backslash are written unchanged unless they are
    // controls, so whether it would read as an escape is seen in `text`.
    if (is_control_byte(byte) || escape_at(text, i)) {
      out += format_text("\\x%02X", unsigned{byte});
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<std::string> unescape_caller_text(std::string_view logged) {
  std::string text;
  text.reserve(logged.size());
  for (std::size_t i = 0; i < logged.size(); ++i) {
    const auto byte = static_cast<unsigned char>(logged[i]);
    if (is_control_byte(byte)) return std::nullopt;
    const std::optional<unsigned char> escaped = escape_at(logged, i);
    text.push_back(escaped ? static_cast<char>(*escaped) : logged[i]);
    if (escaped) i += 3;  // the rest of the escape
  }
  return text;
}

}  // namespace vornakel::log_format
