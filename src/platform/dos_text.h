// DOS text files. Reading: a line ends at LF, a CR right before the LF is
// dropped, a Ctrl-Z byte (26) ends the text. A last line without a line
// break is still a line. Writing: every line ends in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace vornakel::platform {

// The byte that ends a DOS text: Ctrl-Z.
inline constexpr char kEndOfText = 26;

// Appends `text` and CR LF to `out`.
void append_dos_line(std::string& out, std::string_view text);

// One line as the reader keeps it. A line of any length is one line, but
// only its first kKeptBytes bytes are held, so memory stays bounded.
struct DosTextLine {
  static constexpr std::size_t kKeptBytes = std::size_t{64} * 1024;

  std::string head;          // the line's first bytes (all of a short line)
  std::uint64_t length = 0;  // the whole line's length, line break excluded
  std::uint64_t offset = 0;  // where the line starts in the file
  bool has_marker = false;   // the line holds the reader's marker byte
  std::string after_marker;  // first bytes after the line's last marker

  bool is_whole() const { return length == head.size(); }
};

// Reads lines from the current position of an open file, in bounded memory.
class DosTextReader {
 public:
  // A file is read in pieces of this many bytes: small enough that the
  // allocator keeps reusing the same memory for each reader of a run
  // instead of asking the host for it each time.
  static constexpr std::size_t kChunk = std::size_t{16} * 1024;

  // `file` must stay open while the reader is used. `marker` is a byte whose
  // last occurrence in each line is noted (the '=' of profile entries).
  // Reading starts at `start` and never moves the file's own position, so
  // several readers can share one open file.
  DosTextReader(File& file, char marker, std::uint64_t start = 0);

  // Reads the next line into `line`, reusing the memory it holds. False at
  // the end of the text (the end of the file, a Ctrl-Z, or a read error,
  // which failed() then tells).
  bool next(DosTextLine& line);

  bool failed() const { return failed_; }
  // The system's error number of the read that failed; 0 while none did.
  int error_number() const { return error_number_; }

  // Where the next line starts: after next(), the place right behind the
  // line it gave, its line break included.
  std::uint64_t position() const {
    return read_pos_ - (buffer_size_ - buffer_pos_);
  }

 private:
  // The bytes read but not yet given out, reading the next piece of the
  // file when none are left; empty at the end of the file or on an error.
  std::string_view available();

  File* file_;
  char marker_;
  // Filled by each read; never zeroed, since every byte used was read.
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_ = 0;
  std::size_t buffer_pos_ = 0;
  // Where the next read starts; the bytes of the buffer from buffer_pos_ on
  // lie right before it, not yet given out.
  std::uint64_t read_pos_;
  bool at_end_ = false;  // the last read reached the end of the file
  bool ended_ = false;
  bool failed_ = false;
  int error_number_ = 0;
};

}  // namespace vornakel::platform
