// SFDOORS.DAT, the door information file the BBS writes for each door: one
// value a line. Lines are separated by any run of CR and LF, so empty lines
// do not count. Six lines fill the caller fields of the record:
//   1 user number, 2 name, 5 speed, 11 security level, 24 node, 32 city.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/log_sink.h"
#include "config/basic_config.h"
#include "platform/file_system.h"
#include "transfer/last_call_record.h"

namespace vornakel {

// Takes the door file's text piece by piece and fills the record as the
// needed lines complete. Memory stays small whatever the text's size: only
// the line being read is held, and only its first kKeptCharacters.
class DoorTextParser {
 public:
  static constexpr std::size_t kKeptCharacters = 80;
  static constexpr std::size_t kLastNeededLine = 32;

  explicit DoorTextParser(LastCallRecord& record) : record_(record) {}

  // Consumes the next bytes of the text. A NUL byte ends the text, as the
  // terminator of the old program's buffer did; Ctrl-Z is content.
  void feed(std::string_view bytes);

  // Ends the text: a last line without a line break still counts.
  void finish();

  // True when nothing later in the text can change the record.
  bool done() const { return done_; }

 private:
  void end_line();

  LastCallRecord& record_;
  std::string line_;
  bool in_line_ = false;
  std::size_t line_number_ = 0;
  bool done_ = false;
};

enum class DoorFileResult {
  kRead,        // the record holds what the file gave
  kCannotOpen,  // the file is missing or no regular file
  kCannotRead,  // the file opened but its content could not be read whole
};

// Reads root_dir + "SFDOORS.DAT" into the caller fields of `record`. On
// kCannotOpen logs "Could not open SFDOORS.DAT", on kCannotRead "Could not
// read SFDOORS.DAT"; the record is then left as it was.
DoorFileResult read_door_file(const BasicConfig& config, LastCallRecord& record,
                              platform::FileSystem& fs, LogSink& log);

}  // namespace vornakel
