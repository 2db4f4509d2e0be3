#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "platform/wide_text_windows.h"

namespace vornakel::platform {
namespace {

// Texts that UTF-8 and UTF-16 both hold, from one byte to four (a
// character beyond the first 65536 takes a surrogate pair).
TEST(WideText, EveryCharacterGoesBothWays) {
  const struct {
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"C:\\BBS\\SF", L"C:\\BBS\\SF"},
      {"\xD0\x94\xD0\xBE\xD0\xBC", L"\x0414\x043E\x043C"},  // Дом
      {"\xE6\x97\xA5\xE6\x9C\xAC", L"\x65E5\x672C"},        // 日本
      {"\xF0\x9F\x8F\xA0", L"\xD83C\xDFE0"},                // U+1F3E0
      {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       L"\x0080\x07FF\x0800\xFFFF\xDBFF\xDFFF"},  // each length's ends
  };
  for (const auto& c : cases) {
    EXPECT_EQ(widen(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(widen_for_display(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(narrow(c.utf16), c.utf8) << c.utf8;
    EXPECT_EQ(narrow_marking(c.utf16), c.utf8) << c.utf8;
    EXPECT_TRUE(is_utf8(c.utf8)) << c.utf8;
  }
}

// Bytes of another code page, cut or overlong sequences, encoded
// surrogates and codes past U+10FFFF: no Windows name holds them, so a
// file call refuses them rather than asking for a name of its own making.
TEST(WideText, WhatIsNoUtf8IsRefused) {
  const std::string cases[] = {
      "C:\\F\x9AR",        // code page 437's U with diaeresis
      "\xD0",              // a sequence cut short
      "\xE6\x97",          // likewise
      "\xC0\xAF",          // "/" in two bytes
      "\xE0\x80\xAF",      // "/" in three bytes
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // U+110000
      "\x80",              // a continuation byte alone
      "\xD0\x94\xFF",      // a good character, then no character
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(widen(text), std::nullopt) << text;
    EXPECT_FALSE(is_utf8(text)) << text;
    EXPECT_EQ(wide_host_path(text), L"") << text;
  }
  // Shown, each byte that starts no character stands for itself.
  EXPECT_EQ(widen_for_display("A\x9A"
                              "B\xD0"),
            L"A\xFFFD"
            L"B\xFFFD");
}

TEST(WideText, AnUnpairedSurrogateIsMarkedNotLost) {
  // As the system may hold a name: half of a pair, or the halves swapped.
  // Each is written as its code would be, which is no UTF-8 text: a path
  // that holds one is told as such where it is used.
  const struct {
    std::wstring utf16;
    std::string marked;
  } cases[] = {
      {L"A\xD83C", "A\xED\xA0\xBC"},
      {L"\xDFE0"
       L"B",
       "\xED\xBF\xA0"
       "B"},
      {L"\xDFE0\xD83C", "\xED\xBF\xA0\xED\xA0\xBC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(narrow(c.utf16), std::nullopt) << c.marked;
    EXPECT_EQ(narrow_marking(c.utf16), c.marked);
    EXPECT_FALSE(is_utf8(c.marked)) << c.marked;
  }
}

TEST(WideText, AnUnrepresentableNameIsToldAsSuch) {
  const Failure failure = unrepresentable("C:\\F\x9AR\\LASTCALL.FD");
  EXPECT_EQ(failure.error_number, EILSEQ);
  EXPECT_EQ(failure.describe(),
            "C:\\F\x9AR\\LASTCALL.FD: the name is not UTF-8 text, so no "
            "Windows file can have it");
}

TEST(WideText, HostPathsKeepTheirNamesAndLongOnesTheirLength) {
  EXPECT_EQ(wide_host_path("Z:\\tmp\\\xD0\x94\xD0\xBE\xD0\xBC\\SFBBS.INI"),
            L"Z:\\tmp\\\x0414\x043E\x043C\\SFBBS.INI");
  EXPECT_EQ(wide_host_path(std::string("C:\\A\0B", 6)), L"");
  // Past the plain calls' limit a path takes the prefix that lifts it.
  std::string folder = "C:\\";
  for (int i = 0; i < 60; ++i) folder += "\xD0\x94\xD0\xBE\xD0\xBC\\";
  const std::wstring wide = wide_host_path(folder + "SFBBS.INI");
  EXPECT_EQ(wide.rfind(L"\\\\?\\C:\\", 0), 0u);
  EXPECT_EQ(wide.size(), 4 + 3 + 60 * 4 + 9u);
}

}  // namespace
}  // namespace vornakel::platform
