// Explicit little-endian encoding, so records never depend on the host's
// byte order or struct layout.
#pragma once

#include <cstddef>

namespace vornakel {

// Writes the unsigned `value` to the sizeof(T) bytes at `dst`, least
// significant byte first.
template <typename T>
void put_le(unsigned char* dst, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    dst[i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

// The unsigned value of the sizeof(T) bytes at `src`, least significant
// byte first.
template <typename T>
T get_le(const unsigned char* src) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    value = static_cast<T>(value | (T{src[i]} << (8 * i)));
  }
  return value;
}

}  // namespace vornakel
