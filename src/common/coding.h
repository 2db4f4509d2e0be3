// Explicit little-endian encoding, so records never depend on the host's
// byte order or struct layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornakel {

inline void put_u16_le(unsigned char* dst, std::uint16_t value) {
  dst[0] = static_cast<unsigned char>(value & 0xFFu);
  dst[1] = static_cast<unsigned char>((value >> 8) & 0xFFu);
}

inline void put_u32_le(unsigned char* dst, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    dst[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFFu);
  }
}

inline std::uint16_t get_u16_le(const unsigned char* src) {
  return static_cast<std::uint16_t>(src[0] | (src[1] << 8));
}

inline std::uint32_t get_u32_le(const unsigned char* src) {
  return static_cast<std::uint32_t>(src[0]) |
         (static_cast<std::uint32_t>(src[1]) << 8) |
         (static_cast<std::uint32_t>(src[2]) << 16) |
         (static_cast<std::uint32_t>(src[3]) << 24);
}

}  // namespace vornakel
