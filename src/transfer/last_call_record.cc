#include "transfer/last_call_record.h"

#include <algorithm>
#include <utility>

namespace vornakel {

namespace {

// A text field: where its length byte is (the text follows it), its
// capacity, and its name in a failure.
struct TextField {
  std::string LastCallRecord::*text;
  std::size_t offset;
  std::size_t capacity;
  const char* label;
};
constexpr TextField kTexts[] = {
    {&LastCallRecord::name, 0, LastCallRecord::kNameCapacity, "name"},
    {&LastCallRecord::city, 31, LastCallRecord::kCityCapacity, "city"},
};

// The 16-bit numbers and their offsets.
constexpr std::pair<std::uint16_t LastCallRecord::*, std::size_t> kNumbers[] = {
    {&LastCallRecord::node, 72},
    {&LastCallRecord::speed, 74},
    {&LastCallRecord::level, 76},
    {&LastCallRecord::user_number, 78}};
constexpr std::size_t kCallTimeOffset = 80;

// Writes the low `width` bytes of `value` at `offset`, least significant
// first.
void put_le(LastCallBytes& bytes, std::size_t offset, std::size_t width,
            std::uint32_t value) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

// The value of the `width` bytes at `offset`, least significant first.
std::uint32_t get_le(const LastCallBytes& bytes, std::size_t offset,
                     std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  }
  return value;
}

}  // namespace

LastCallBytes encode_last_call(const LastCallRecord& record) {
  LastCallBytes bytes{};
  for (const auto& [text, offset, capacity, label] : kTexts) {
    const std::size_t length = std::min((record.*text).size(), capacity);
    bytes[offset] = static_cast<unsigned char>(length);
    std::copy_n((record.*text).begin(), length, &bytes[offset + 1]);
  }
  for (const auto& [number, offset] : kNumbers) {
    put_le(bytes, offset, 2, record.*number);
  }
  put_le(bytes, kCallTimeOffset, 4,
         static_cast<std::uint32_t>(record.call_time));
  return bytes;
}

Result<LastCallRecord> decode_last_call(const LastCallBytes& bytes) {
  LastCallRecord record;
  for (const auto& [text, offset, capacity, label] : kTexts) {
    const std::size_t length = bytes[offset];
    if (length > capacity) {
      return Failure::described(
          {}, std::string(label) + " length " + std::to_string(length) +
                  " is larger than its field of " + std::to_string(capacity));
    }
    (record.*text)
        .assign(reinterpret_cast<const char*>(&bytes[offset + 1]), length);
  }
  for (const auto& [number, offset] : kNumbers) {
    record.*number = static_cast<std::uint16_t>(get_le(bytes, offset, 2));
  }
  record.call_time =
      static_cast<std::int32_t>(get_le(bytes, kCallTimeOffset, 4));
  return record;
}

}  // namespace vornakel
