// The door file reader against the plain reading of the door file: the
// whole text up to its first NUL split into lines with split_pieces, each
// line cut to 80 characters. The streaming parser, fed whole or in pieces,
// and read_door_file on a real file must all give that record.
//
// Input: one byte that chooses how the text is cut into pieces, two bytes
// that give a number of LF bytes put before the text in the file (empty
// lines, so they change no field but can move the text across the reader's
// 64 KiB chunks), then the door file's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/pieces.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "platform/file_system.h"
#include "testing/map_environment.h"
#include "transfer/door_file.h"
#include "transfer/last_call_record.h"

namespace vornakel {
namespace {

constexpr std::size_t kKept = 80;

std::uint16_t number_field(std::string_view line) {
  const std::int32_t value = parse_decimal(line);
  if (value > 65535) return 0;
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value));
}

LastCallRecord expected_record(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  PieceTable table;
  const std::size_t count = split_pieces(text, "\r\n", "\r\n", table);
  auto line = [&](std::size_t number) -> std::string_view {
    return std::string_view(table.slot(number - 1)).substr(0, kKept);
  };
  LastCallRecord record;
  if (count >= 1) record.user_number = number_field(line(1));
  if (count >= 2) {
    record.name = std::string(line(2).substr(0, LastCallRecord::kNameCapacity));
  }
  if (count >= 5) record.speed = number_field(line(5));
  if (count >= 11) record.level = number_field(line(11));
  if (count >= 24) record.node = number_field(line(24));
  if (count >= 32) {
    record.city =
        std::string(line(32).substr(0, LastCallRecord::kCityCapacity));
  }
  return record;
}

bool same(const LastCallRecord& a, const LastCallRecord& b) {
  return a.name == b.name && a.city == b.city && a.node == b.node &&
         a.speed == b.speed && a.level == b.level &&
         a.user_number == b.user_number && a.call_time == b.call_time;
}

LastCallRecord parse_in_pieces(std::string_view text, std::uint8_t seed) {
  DoorCaller caller;
  DoorTextParser parser(caller);
  // Piece lengths from 1 to 16 that follow the seed, so line breaks and
  // CR LF pairs land on piece boundaries.
  std::uint32_t state = seed | 1u;
  while (!text.empty() && !parser.done()) {
    state = state * 1103515245u + 12345u;
    const std::size_t length = std::min<std::size_t>(
        text.size(), static_cast<std::size_t>((state >> 16) % 16 + 1));
    parser.feed(text.substr(0, length));
    text.remove_prefix(length);
  }
  parser.finish();
  return caller.record;
}

void check_round_trip(const LastCallRecord& record) {
  const auto decoded = decode_last_call(encode_last_call(record));
  fuzzing::check(decoded.ok() && same(*decoded, record),
                 "the record's 84 bytes decode to the record");
}

}  // namespace
}  // namespace vornakel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vornakel;
  fuzzing::FieldReader input(data, size);
  const std::uint8_t seed = input.take_byte();
  const std::uint8_t placement = input.take_byte();
  const std::uint8_t shift = input.take_byte();
  // Mostly a few empty lines; now and then enough to start the text just
  // before the end of the reader's first 64 KiB chunk, so its lines and
  // line breaks straddle two reads.
  const std::size_t padding =
      (placement & 31u) == 31u ? 65536u - shift % 128u : shift;
  const std::string_view text = input.rest();

  const LastCallRecord expected = expected_record(text);
  fuzzing::check(expected.name.size() <= LastCallRecord::kNameCapacity &&
                     expected.city.size() <= LastCallRecord::kCityCapacity,
                 "texts fit their fields");

  DoorCaller parsed;
  DoorTextParser parser(parsed);
  parser.feed(text);
  parser.finish();
  const LastCallRecord& whole = parsed.record;
  fuzzing::check(same(whole, expected), "parser fed the whole text");
  fuzzing::check(same(parse_in_pieces(text, seed), expected),
                 "parser fed in pieces");
  check_round_trip(whole);

  static const std::string root = fuzzing::scratch_dir() + "/c";
  static const bool made = [] {
    fuzzing::remove_tree(root);
    fuzzing::check(std::filesystem::create_directories(root + "/SF"),
                   "making the door file's folder");
    return true;
  }();
  (void)made;
  std::string file_bytes(padding, '\n');
  file_bytes.append(text);
  fuzzing::write_file(root + "/SF/SFDOORS.DAT", file_bytes);

  testing::MapEnvironment env({{"VORNAKEL_DRIVE_C", root}});
  platform::FileSystem fs(env, platform::host_disk());
  fuzzing::RecordingLog log;
  const Result<DoorCaller> caller = read_door_file("C:\\sf\\", fs, log);
  fuzzing::check(caller.ok() && log.lines.empty(),
                 "a regular door file is read without a message");
  fuzzing::check(same(caller->record, expected), "read_door_file on a file");
  return 0;
}
