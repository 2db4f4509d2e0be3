// SFDOORS.DAT, the door information file the BBS writes for each door: one
// value a line. Lines are separated by any run of CR and LF, so empty lines
// do not count. Six lines fill the caller fields of the record (kDoorLines):
//   1 user number, 2 name, 5 speed, 11 security level, 24 node, 32 city.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/log_sink.h"
#include "common/result.h"
#include "platform/file_system.h"
#include "transfer/last_call_record.h"

namespace vornakel {

// The fields that lines of SFDOORS.DAT fill: the name and the city are
// kept as text, the others read as numbers.
enum class DoorField { kUserNumber, kName, kSpeed, kLevel, kNode, kCity };

// The line that fills each field, in the order of DoorField, counted from 1
// with empty lines not counted.
inline constexpr std::size_t kDoorLines[] = {1, 2, 5, 11, 24, 32};

// The line that fills `field`.
constexpr std::size_t door_line_of(DoorField field) {
  return kDoorLines[static_cast<std::size_t>(field)];
}

// What the door file gave.
struct DoorCaller {
  LastCallRecord record;  // the caller fields; call_time is left at 0
  std::size_t lines = 0;  // non-empty lines, counted up to line 32
  // Lines 1 and 2 as they stand, up to 80 characters, for telling a door
  // file of another format.
  std::string first_line;
  std::string second_line;
  // The line, counted as `lines` counts them, on which a NUL byte ended
  // what was read; 0 when none did (one after line 32 is not read).
  std::size_t nul_line = 0;
};

// Takes the door file's text piece by piece and fills the caller as the
// needed lines complete. Memory stays small whatever the text's size: only
// the line being read is held, and only its first kKeptCharacters.
class DoorTextParser {
 public:
  static constexpr std::size_t kKeptCharacters = 80;
  static constexpr std::size_t kLastNeededLine = door_line_of(DoorField::kCity);

  explicit DoorTextParser(DoorCaller& caller) : caller_(caller) {}

  // Consumes the next bytes of the text. A NUL byte ends the text, as the
  // terminator of the old program's buffer did (the caller's nul_line tells
  // where); Ctrl-Z is content.
  void feed(std::string_view bytes);

  // Ends the text: a last line without a line break still counts.
  void finish();

  // True when nothing later in the text can change the record.
  bool done() const { return done_; }

 private:
  void end_line();

  DoorCaller& caller_;
  std::string line_;  // the line being read, up to kKeptCharacters
  bool in_line_ = false;
  bool done_ = false;
};

// The DOS path of SFDOORS.DAT in the node's root directory `root_dir`
// (which ends in a backslash), upper-cased.
std::string door_file_path(std::string_view root_dir);

// Reads SFDOORS.DAT in `root_dir`. When it is missing or no regular file,
// logs "Could not open SFDOORS.DAT"; when its content cannot be read whole,
// "Could not read SFDOORS.DAT"; and returns why.
Result<DoorCaller> read_door_file(std::string_view root_dir,
                                  platform::FileSystem& fs, LogSink& log);

}  // namespace vornakel
