/*
 * Checks the shared text helpers, mostly with tables of inputs and expected results. The cases sit
 * at the edges: numbers that wrap, bytes outside ASCII, texts of length zero, and byte sequences
 * that only resemble UTF-8.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornakel {
namespace {

TEST(ParseDecimal, Table) {
  // One sign is taken and the digits must follow at once, so "- 5" and "+-5" give 0. A line feed
  // is not skipped as a blank is, so "\n5" gives 0 too.
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"12", 12},
      {"  \t42", 42},
      {"+7", 7},
      {"-2", -2},
      {"12abc", 12},
      {"3:4", 3},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"\n5", 0},
      {"2147483647", 2147483647},
      {"4294967295", -1},
      {"4294967297", 1},
      {"-2147483648", INT32_MIN},
      // Wraps modulo 2^32 instead of overflowing.
      {"12345678901", -539222987},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_decimal(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ParseDecimal, SixteenBitViewTakesLowBits) {
  // 70000 keeps its low 16 bits, which is 4464, while 65535 has all 16 bits set and reads as -1.
  EXPECT_EQ(parse_decimal16("70000"), static_cast<std::int16_t>(70000 - 65536));
  EXPECT_EQ(parse_decimal16("65535"), -1);
  EXPECT_EQ(parse_decimal16("-2"), -2);
  // Eighty blanks are what an unfilled PieceTable slot reads as, so a missing number parses as 0.
  EXPECT_EQ(parse_decimal16(std::string(80, ' ')), 0);
}

TEST(ToUpperAscii, OnlyLettersAToZChange) {
  EXPECT_EQ(to_upper_ascii_copy("c:\\sf\\Work\xe4\x81z{}"),
            "C:\\SF\\WORK\xe4\x81Z{}");
}

TEST(EnsureTrailingBackslash, AddsOnlyWhenMissing) {
  // A forward slash does not count as a backslash, so "C:/BBS/" gets one more character.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", "\\"},
               {"C:\\BBS", "C:\\BBS\\"},
               {"C:\\BBS\\", "C:\\BBS\\"},
               {" ", " \\"},
               {"C:/BBS/", "C:/BBS/\\"}};
  for (const auto& c : cases) {
    std::string dir = c.in;
    ensure_trailing_backslash(dir);
    EXPECT_EQ(dir, c.out);
  }
}

// Hands its arguments on as a va_list to reach vformat_text() directly. The format attribute has a
// declaration of its own because GCC refuses it after the declarator of a definition.
std::string format_with(const char* format, ...) VORNAKEL_PRINTF(1, 2);
std::string format_with(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = vformat_text(format, args);
  va_end(args);
  return text;
}

TEST(FormatText, TextsOfEveryLength) {
  // Lengths on both sides of 128, and one far past it, would show a text cut to a fixed buffer;
  // the number at the end must survive.
  for (const std::size_t length : {0u, 1u, 126u, 127u, 128u, 129u, 5000u}) {
    const std::string text(length, 'x');
    EXPECT_EQ(format_with("%s|%d", text.c_str(), 42), text + "|42") << length;
  }
  // A short text after a long one is the short one alone.
  EXPECT_EQ(format_with("%s", std::string(300, 'y').c_str()),
            std::string(300, 'y'));
  EXPECT_EQ(format_with("%c", 'z'), "z");
  EXPECT_EQ(format_text("%05d-%s", 7, std::string(200, 'w').c_str()),
            "00007-" + std::string(200, 'w'));
}

TEST(CountOf, TheNounTakesAnSForAnyCountButOne) {
  EXPECT_EQ(count_of(0, "line"), "0 lines");
  EXPECT_EQ(count_of(1, "line"), "1 line");
  EXPECT_EQ(count_of(2, "byte"), "2 bytes");
  EXPECT_EQ(count_of(18446744073709551615u, "byte"),
            "18446744073709551615 bytes");
}

TEST(EqualsIgnoringAsciiCase, ComparesLettersOnlyWithoutCase) {
  EXPECT_TRUE(equals_ignoring_ascii_case("/n", "/N"));
  EXPECT_TRUE(equals_ignoring_ascii_case("SfBbS.iNi", "SFBBS.INI"));
  EXPECT_FALSE(equals_ignoring_ascii_case("/N ", "/N"));
  // These bytes differ only in bit 0x20, as the two cases of an ASCII letter do, yet they are not
  // letters here.
  EXPECT_FALSE(equals_ignoring_ascii_case("\xe4", "\xc4"));
}

TEST(Utf8, TakesOnlyShortestFormsOfScalarValues) {
  // C0 80 decodes to 0, below 0x80, the least code for two bytes. ED A0 80 decodes to U+D800 and
  // F4 90 80 80 to U+110000. The lone 0x94 has one leading one bit, a length that no character
  // has.
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"plain ASCII", true},
      {"\xD0\x94\xD0\xBE\xD0\xBC \xE6\x97\xA5 \xF0\x9F\x8F\xA0", true},
      {"K\x94LN", false},           // code page 437, not UTF-8
      {"\xC0\x80", false},          // an overlong NUL
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE6\x97", false},          // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(is_utf8(c.text), c.utf8) << c.text;
  // D0 94 gives (0x10 << 6) | 0x14 = 0x414, and `at` stops on the x.
  std::size_t at = 0;
  EXPECT_EQ(next_utf8_character("\xD0\x94x", at), char32_t{0x414});
  EXPECT_EQ(at, 2u);
}

}  // namespace
}  // namespace vornakel
