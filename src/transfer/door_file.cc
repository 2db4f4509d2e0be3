#include "transfer/door_file.h"

#include <errno.h>

#include <memory>
#include <string>

#include "common/text.h"

namespace vornakel {

namespace {

constexpr std::size_t kReadChunk = std::size_t{16} * 1024;

// A number line: above 65535 gives 0, otherwise the low 16 bits, so a
// negative number wraps (-1 gives 65535).
std::uint16_t door_number(std::string_view line) {
  const std::int32_t value = parse_decimal(line);
  return value > 65535 ? 0 : static_cast<std::uint16_t>(value);
}

}  // namespace

void DoorTextParser::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (done_) return;
    if (c == '\0') {
      // On the line it ends, or on the next when it starts one.
      caller_.nul_line = caller_.lines + 1;
      finish();
    } else if (c == '\r' || c == '\n') {
      // Empty lines count for nothing.
      if (in_line_) end_line();
    } else {
      in_line_ = true;
      if (line_.size() < kKeptCharacters) line_.push_back(c);
    }
  }
}

void DoorTextParser::finish() {
  if (in_line_) end_line();
  done_ = true;
}

void DoorTextParser::end_line() {
  const std::size_t line_number = ++caller_.lines;
  if (line_number == 1) caller_.first_line = line_;
  if (line_number == 2) caller_.second_line = line_;
  LastCallRecord& record = caller_.record;
  const auto fills = [line_number](DoorField field) {
    return door_line_of(field) == line_number;
  };
  if (fills(DoorField::kUserNumber)) record.user_number = door_number(line_);
  if (fills(DoorField::kName)) {
    record.name = line_.substr(0, LastCallRecord::kNameCapacity);
  }
  if (fills(DoorField::kSpeed)) record.speed = door_number(line_);
  if (fills(DoorField::kLevel)) record.level = door_number(line_);
  if (fills(DoorField::kNode)) record.node = door_number(line_);
  if (fills(DoorField::kCity)) {
    record.city = line_.substr(0, LastCallRecord::kCityCapacity);
  }
  if (line_number == kLastNeededLine) done_ = true;
  line_.clear();
  in_line_ = false;
}

std::string door_file_path(std::string_view root_dir) {
  return to_upper_ascii_copy(std::string(root_dir) + "SFDOORS.DAT");
}

Result<DoorCaller> read_door_file(std::string_view root_dir,
                                  platform::FileSystem& fs, LogSink& log) {
  const std::string path = door_file_path(root_dir);
  Result<platform::File> opened = fs.open_for_reading(path);
  if (!opened) {
    log.log_line("! Could not open SFDOORS.DAT");
    return opened.failure();
  }
  const std::optional<std::uint64_t> size = opened->size_at_open();
  DoorCaller caller;
  DoorTextParser parser(caller);
  // Read in pieces of kReadChunk, whatever the file's size.
  const auto chunk = std::make_unique_for_overwrite<char[]>(kReadChunk);
  std::uint64_t total = 0;
  // Why the text could not be read whole: the system's reason for a read
  // that failed, EIO for one that ended before the size the open found.
  int error = size.has_value() ? 0 : EIO;
  while (error == 0 && !parser.done()) {
    const Result<std::size_t> n = opened->read(chunk.get(), kReadChunk);
    if (!n) {
      error = n.failure().error_number;
    } else if (*n == 0) {
      if (total < *size) error = EIO;
      parser.finish();
    } else {
      total += *n;
      parser.feed(std::string_view(chunk.get(), *n));
    }
  }
  if (error != 0) {
    log.log_line("! Could not read SFDOORS.DAT");
    return Failure::host(fs.shown_path(path), error);
  }
  return caller;
}

}  // namespace vornakel
