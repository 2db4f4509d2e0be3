// Small text helpers shared by every layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vornakel {

// Reads a decimal number: leading blanks and tabs are skipped, then one
// optional '+' or '-', then digits up to the first non-digit. No digits
// gives 0. The value wraps modulo 2^32 as the 32-bit result of the old
// program did, so a long run of digits never overflows.
std::int32_t parse_decimal(std::string_view text);

// The low 16 bits of parse_decimal(), as a signed value.
std::int16_t parse_decimal16(std::string_view text);

// Changes the letters a to z to A to Z in place; other bytes stay.
void to_upper_ascii(std::string& text);
std::string to_upper_ascii_copy(std::string_view text);

// Appends '\' when `dir` is empty or does not end in a backslash.
void ensure_trailing_backslash(std::string& dir);

// Letter-case-insensitive equality over the ASCII letters only.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace vornakel
