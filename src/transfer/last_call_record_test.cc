/*
 * Holds encode_last_call and decode_last_call to the 84-byte layout. The encoder is compared with
 * bytes set by hand at literal offsets, so a mistake in the offset tables that both directions
 * share cannot cancel itself out, as it could in a round trip alone. The other tests cover full
 * and overlong texts, byte order, and length bytes just past their limits.
 */
#include "transfer/last_call_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vornakel {
namespace {

TEST(LastCallRecord, EncodesEveryFieldAtItsOffset) {
  LastCallRecord record;
  record.name = "JANE DOE";
  record.city = "SPRINGFIELD";
  // Two different bytes, so that swapped byte order would show.
  record.node = 0x0102;
  record.speed = 28800;
  record.level = 10;
  record.user_number = 12;
  // In two's complement -2 is 0xFFFFFFFE, stored as FE FF FF FF.
  record.call_time = -2;
  const LastCallBytes bytes = encode_last_call(record);
  // Starts as all zeros, so the unused text bytes and the high bytes at 77 and 79 are checked to
  // be zero as well.
  LastCallBytes expected{};
  expected[0] = 8;
  std::string("JANE DOE").copy(reinterpret_cast<char*>(&expected[1]), 8);
  expected[31] = 11;
  std::string("SPRINGFIELD").copy(reinterpret_cast<char*>(&expected[32]), 11);
  expected[72] = 0x02;
  expected[73] = 0x01;
  expected[74] = 0x80;  // 28800 = 0x7080
  expected[75] = 0x70;
  expected[76] = 10;
  expected[78] = 12;
  expected[80] = 0xFE;
  expected[81] = 0xFF;
  expected[82] = 0xFF;
  expected[83] = 0xFF;
  EXPECT_EQ(bytes, expected);
}

TEST(LastCallRecord, FullTextsStayInTheirFields) {
  LastCallRecord record;
  record.name = std::string(30, 'N');
  record.city = std::string(40, 'C');
  record.node = 7;
  LastCallBytes bytes = encode_last_call(record);
  EXPECT_EQ(bytes[0], 30);
  EXPECT_EQ(bytes[30], 'N');
  EXPECT_EQ(bytes[31], 40);  // the name does not touch the city length
  EXPECT_EQ(bytes[71], 'C');
  EXPECT_EQ(bytes[72], 7);  // the city does not touch the node
  // Longer texts are cut to their fields.
  record.name = std::string(31, 'X');
  record.city = std::string(200, 'Y');
  bytes = encode_last_call(record);
  EXPECT_EQ(bytes[0], 30);
  EXPECT_EQ(bytes[31], 40);
  EXPECT_EQ(bytes[32], 'Y');
  EXPECT_EQ(bytes[72], 7);
}

TEST(LastCallRecord, NumbersAreLittleEndianBothWays) {
  LastCallRecord record;
  record.node = 0x1234;
  // The top bit is set, so this call time is negative; it is compared as unsigned below to show
  // the bit pattern survives.
  record.call_time = static_cast<std::int32_t>(0xA1B2C3D4u);
  const LastCallBytes bytes = encode_last_call(record);
  EXPECT_EQ(bytes[72], 0x34);
  EXPECT_EQ(bytes[73], 0x12);
  EXPECT_EQ(bytes[80], 0xD4);
  EXPECT_EQ(bytes[83], 0xA1);
  const Result<LastCallRecord> back = decode_last_call(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->node, 0x1234);
  EXPECT_EQ(static_cast<std::uint32_t>(back->call_time), 0xA1B2C3D4u);
}

TEST(LastCallRecord, DecodeRoundTripsAndRejectsOversizedLengths) {
  LastCallRecord record;
  // A byte above 0x7F comes back unchanged, since texts are copied without conversion.
  record.name = "A\x8e";
  record.city = "";
  record.speed = 65535;
  record.call_time = 1234567890;
  Result<LastCallRecord> back = decode_last_call(encode_last_call(record));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, record.name);
  EXPECT_EQ(back->city, "");
  EXPECT_EQ(back->speed, 65535);
  EXPECT_EQ(back->call_time, 1234567890);

  LastCallBytes bad = encode_last_call(record);
  // One more than the 30 bytes that the name can hold.
  bad[0] = 31;
  EXPECT_EQ(decode_last_call(bad).failure().reason(),
            "name length 31 is larger than its field of 30");
  // The name is decoded first, so its length must be valid again or the failure would still name
  // it instead of the city.
  bad[0] = 0;
  bad[31] = 41;
  EXPECT_EQ(decode_last_call(bad).failure().reason(),
            "city length 41 is larger than its field of 40");
}

}  // namespace
}  // namespace vornakel
