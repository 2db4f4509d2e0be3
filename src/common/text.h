// Small text helpers shared by every layer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#if defined(__GNUC__) || defined(__clang__)
#define VORNAKEL_PRINTF(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define VORNAKEL_PRINTF(format_index, first_arg)
#endif

namespace vornakel {

// printf-style formatting into a string of any length.
std::string format_text(const char* format, ...) VORNAKEL_PRINTF(1, 2);

// printf-style formatting of `args` into a string of any length. A format
// the C library refuses gives an empty text.
std::string vformat_text(const char* format, std::va_list args)
    VORNAKEL_PRINTF(1, 0);

// Reads a decimal number: leading blanks and tabs are skipped, then one
// optional '+' or '-', then digits up to the first non-digit. No digits
// gives 0. The value wraps modulo 2^32 as the 32-bit result of the old
// program did, so a long run of digits never overflows.
std::int32_t parse_decimal(std::string_view text);

// The low 16 bits of parse_decimal(), as a signed value.
std::int16_t parse_decimal16(std::string_view text);

// `text` with the letters a to z changed to A to Z; other bytes stay.
std::string to_upper_ascii_copy(std::string_view text);

// Appends '\' when `dir` is empty or does not end in a backslash.
void ensure_trailing_backslash(std::string& dir);

// `text` with its control bytes (0x00 to 0x1F and 0x7F) written as \xHH,
// so that text from a caller can never act on a terminal; with
// `c1_controls` also the bytes 0x80 to 0x9F, which a terminal that takes
// bytes untranslated reads as controls. Other bytes stay as they are.
std::string escape_control_bytes(std::string_view text,
                                 bool c1_controls = false);

// A count with its noun for a message: "1 line", "0 lines", "84 bytes".
// `noun` is the singular and takes an "s" for any other count.
std::string count_of(std::uint64_t count, std::string_view noun);

// True for the control bytes 0x00 to 0x1F and 0x7F.
inline bool is_control_byte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// True for the ASCII letters A to Z and a to z.
inline bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The hex digit of `nibble` (0 to 15), upper case unless `lower_case`.
inline char hex_digit(unsigned nibble, bool lower_case = false) {
  constexpr std::string_view kDigits = "0123456789ABCDEF0123456789abcdef";
  return kDigits[(nibble & 0x0Fu) + (lower_case ? 16u : 0u)];
}

// The character that starts `text` at `at` (requires at < text.size()),
// moving `at` past it; nullopt, with `at` one byte on, where no UTF-8
// character starts. Overlong forms, surrogates and codes past U+10FFFF are
// no characters.
std::optional<char32_t> next_utf8_character(std::string_view text,
                                            std::size_t& at);

// True when `text` is UTF-8 text throughout (next_utf8_character()).
bool is_utf8(std::string_view text);

// Letter-case-insensitive equality over the ASCII letters only.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace vornakel
