// Shared pieces of the fuzz targets: a scratch folder that lives for the
// whole fuzzing process, whole-file writes, a log that keeps its lines, and
// a check that aborts (so libFuzzer records the input) when it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_sink.h"
#include "testing/recording_log.h"

namespace vornakel::fuzzing {

// Aborts with `what` on standard error when `condition` is false.
void check(bool condition, const char* what);

// A folder made once per process and removed with everything in it when
// the process exits normally: in a tmpfs when $TMPDIR, /dev/shm or /tmp is
// one, otherwise under $TMPDIR (or /tmp). Its name starts with
// "vornakel-fuzz-<process id>-".
const std::string& scratch_dir();

// Makes the file at `path` hold exactly `bytes`, creating it when missing.
void write_file(const std::string& path, std::string_view bytes);

// The file's bytes; an empty text when it cannot be read.
std::string read_file(const std::string& path);

// Removes `path` and everything below it; a missing path is no error.
void remove_tree(const std::string& path);

// Keeps every line written to it.
using RecordingLog = vornakel::testing::RecordingLog;

// Reads an input as fields: take() cuts up to the next '\n' (or the end),
// rest() gives what is left.
class FieldReader {
 public:
  FieldReader(const std::uint8_t* data, std::size_t size)
      : text_(reinterpret_cast<const char*>(data), size) {}

  std::string_view take();
  // One byte as a number, or 0 at the end.
  std::uint8_t take_byte();
  std::string_view rest() const { return text_; }

 private:
  std::string_view text_;
};

}  // namespace vornakel::fuzzing
