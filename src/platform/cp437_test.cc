/*
 * Checks cp437_to_utf8() on frame characters, ASCII with an escape sequence, and high bytes.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace vornakel::platform {
namespace {

TEST(Cp437, FrameCharactersBecomeUtf8) {
  EXPECT_EQ(cp437_to_utf8("\xD5\xCD\xB8\xB3\xD4\xBE"),
            "\u2552\u2550\u2555\u2502\u2558\u255B");
  // 0x80 and 0xFF reach the table's two ends, indexes 0 and 127.
  EXPECT_EQ(cp437_to_utf8("A\x1b[0m\x80\xE1\xFF"),
            "A\x1b[0m\u00C7\u00DF\u00A0");
}

}  // namespace
}  // namespace vornakel::platform
