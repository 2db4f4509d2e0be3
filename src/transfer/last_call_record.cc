#include "transfer/last_call_record.h"

#include <algorithm>

#include "common/coding.h"

namespace vornakel {

namespace {

constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kCityOffset = 31;
constexpr std::size_t kNodeOffset = 72;
constexpr std::size_t kSpeedOffset = 74;
constexpr std::size_t kLevelOffset = 76;
constexpr std::size_t kUserNumberOffset = 78;
constexpr std::size_t kCallTimeOffset = 80;

void put_text(LastCallBytes& bytes, std::size_t offset, std::size_t capacity,
              std::string_view text) {
  const std::size_t length = std::min(text.size(), capacity);
  bytes[offset] = static_cast<unsigned char>(length);
  std::copy_n(text.begin(), length, &bytes[offset + 1]);
}

// Reads the text whose length byte is at `offset` into `text`; fails when
// that byte is larger than `capacity`, naming the field by `label`.
Status get_text(const LastCallBytes& bytes, std::size_t offset,
                std::size_t capacity, std::string_view label,
                std::string& text) {
  const std::size_t length = bytes[offset];
  if (length > capacity) {
    return Failure::described(
        {}, std::string(label) + " length " + std::to_string(length) +
                " is larger than its field of " + std::to_string(capacity));
  }
  text.assign(reinterpret_cast<const char*>(&bytes[offset + 1]), length);
  return Done{};
}

}  // namespace

LastCallBytes encode_last_call(const LastCallRecord& record) {
  LastCallBytes bytes{};
  put_text(bytes, kNameOffset, LastCallRecord::kNameCapacity, record.name);
  put_text(bytes, kCityOffset, LastCallRecord::kCityCapacity, record.city);
  put_le(&bytes[kNodeOffset], record.node);
  put_le(&bytes[kSpeedOffset], record.speed);
  put_le(&bytes[kLevelOffset], record.level);
  put_le(&bytes[kUserNumberOffset], record.user_number);
  put_le(&bytes[kCallTimeOffset], static_cast<std::uint32_t>(record.call_time));
  return bytes;
}

Result<LastCallRecord> decode_last_call(const LastCallBytes& bytes) {
  LastCallRecord record;
  const Status name = get_text(
      bytes, kNameOffset, LastCallRecord::kNameCapacity, "name", record.name);
  if (!name) return name.failure();
  const Status city = get_text(
      bytes, kCityOffset, LastCallRecord::kCityCapacity, "city", record.city);
  if (!city) return city.failure();
  record.node = get_le<std::uint16_t>(&bytes[kNodeOffset]);
  record.speed = get_le<std::uint16_t>(&bytes[kSpeedOffset]);
  record.level = get_le<std::uint16_t>(&bytes[kLevelOffset]);
  record.user_number = get_le<std::uint16_t>(&bytes[kUserNumberOffset]);
  record.call_time =
      static_cast<std::int32_t>(get_le<std::uint32_t>(&bytes[kCallTimeOffset]));
  return record;
}

}  // namespace vornakel
