// The record at the start of FrontDoor's LASTCALL.FD that names the last
// caller. On disk it is 84 bytes, integers little-endian:
//
//   0  1  name length (0 to 30)     31  1  city length (0 to 40)
//   1 30  name, zero after the end  32 40  city, zero after the end
//  72  2  node                      74  2  speed
//  76  2  security level            78  2  user number
//  80  4  call time: local clock seconds since 1970-01-01 00:00:00
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/result.h"

namespace vornakel {

struct LastCallRecord {
  static constexpr std::size_t kSize = 84;
  static constexpr std::size_t kNameCapacity = 30;
  static constexpr std::size_t kCityCapacity = 40;

  std::string name;  // at most kNameCapacity characters
  std::string city;  // at most kCityCapacity characters
  std::uint16_t node = 0;
  std::uint16_t speed = 0;
  std::uint16_t level = 0;
  std::uint16_t user_number = 0;
  std::int32_t call_time = 0;
};

using LastCallBytes = std::array<unsigned char, LastCallRecord::kSize>;

// The record's 84 bytes. Texts longer than their field are cut to it, so
// a text never spills into the field after it.
LastCallBytes encode_last_call(const LastCallRecord& record);

// The record held by `bytes`; fails (kDescribed, saying which) when a length
// byte is larger than its field.
Result<LastCallRecord> decode_last_call(const LastCallBytes& bytes);

}  // namespace vornakel
