#include "common/log_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vornakel::log_format {
namespace {

TEST(CallerText,
     EscapesControlBytesAndOnlyTheBackslashesThatWouldReadAsEscapes) {
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"JANE DOE", "JANE DOE"},
      {"C:\\DOS\\", "C:\\DOS\\"},
      {std::string("A\x1B[2J\x07"), "A\\x1B[2J\\x07"},
      {std::string("\0\x7F\x1F", 3), "\\x00\\x7F\\x1F"},
      // Typed as text: the backslash is written as \x5C, so the reading
      // gives the text back and not an ESC.
      {"\\x1B[2J", "\\x5Cx1B[2J"},
      {"\\x5C", "\\x5Cx5C"},
      {"\\\\x1B", "\\\\x5Cx1B"},
      // A backslash before a raw control byte, or before text that no
      // reading takes for an escape, stays.
      {std::string("\\\x1B"), "\\\\x1B"},
      {"\\x41 \\x1b \\x8D \\x \\x1", "\\x41 \\x1b \\x8D \\x \\x1"},
      // Code page 437 letters are the caller's bytes.
      {"K\x94LN \x82", "K\x94LN \x82"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_caller_text(c.text), c.logged) << c.logged;
    EXPECT_EQ(unescape_caller_text(c.logged), c.text) << c.logged;
  }
}

TEST(CallerText, EveryTextOfTwoBytesReadsBackAsItWas) {
  // Two bytes and the escapes' own letters around them cover every way a
  // backslash and what follows it can meet.
  for (int first = 0; first < 256; ++first) {
    for (const char* tail : {"", "x", "x1B", "x5C", "x7f", "\\"}) {
      const std::string text = std::string(1, static_cast<char>(first)) + tail;
      const std::optional<std::string> read =
          unescape_caller_text(escape_caller_text(text));
      ASSERT_EQ(read, text) << first << tail;
      ASSERT_EQ(unescape_caller_text(escape_caller_text("\\" + text)),
                "\\" + text)
          << first << tail;
    }
  }
}

TEST(CallerText, ARawControlByteIsNoTextOfTheLog) {
  EXPECT_EQ(unescape_caller_text("TAB\t"), std::nullopt);
  EXPECT_EQ(unescape_caller_text("DEL\x7F"), std::nullopt);
}

}  // namespace
}  // namespace vornakel::log_format
