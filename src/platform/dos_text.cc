#include "platform/dos_text.h"

namespace vornakel::platform {

namespace {

constexpr int kCtrlZ = 26;
// Small enough that the allocator keeps reusing the same memory for the
// eleven lookups of a run instead of asking the host for it each time.
constexpr std::size_t kChunk = std::size_t{16} * 1024;

void append_byte(DosTextLine& line, char c, char marker) {
  if (line.head.size() < DosTextLine::kKeptBytes) line.head.push_back(c);
  ++line.length;
  if (c == marker) {
    line.has_marker = true;
    line.after_marker.clear();
  } else if (line.has_marker &&
             line.after_marker.size() < DosTextLine::kKeptBytes) {
    line.after_marker.push_back(c);
  }
}

}  // namespace

void append_dos_line(std::string& out, std::string_view text) {
  out.append(text);
  out.append("\r\n");
}

DosTextReader::DosTextReader(File& file, char marker, std::uint64_t start)
    : file_(&file), marker_(marker), file_pos_(start), read_pos_(start) {}

DosTextReader::DosTextReader(std::string_view text, char marker,
                             std::uint64_t start)
    : text_(text), marker_(marker), file_pos_(start) {}

int DosTextReader::next_byte() {
  if (file_ == nullptr) {
    if (file_pos_ >= text_.size()) return -1;
    return static_cast<unsigned char>(text_[file_pos_++]);
  }
  if (buffer_pos_ == buffer_size_) {
    // Only regular files are read here, and for them a read that gives
    // fewer bytes than asked has reached the end: asking again would only
    // cost a call that returns nothing.
    if (at_end_) return -1;
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kChunk);
    const std::int64_t n = file_->read_at(buffer_.get(), kChunk, read_pos_);
    if (n > 0) read_pos_ += static_cast<std::uint64_t>(n);
    at_end_ = n >= 0 && static_cast<std::size_t>(n) < kChunk;
    buffer_pos_ = 0;
    buffer_size_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n <= 0) {
      failed_ = n < 0;
      return -1;
    }
  }
  ++file_pos_;
  return static_cast<unsigned char>(buffer_[buffer_pos_++]);
}

bool DosTextReader::next(DosTextLine& line) {
  if (ended_) return false;
  line = DosTextLine();
  line.offset = file_pos_;
  bool pending_cr = false;
  for (;;) {
    const int c = next_byte();
    if (c < 0 || c == kCtrlZ) break;
    if (c == '\n') return true;  // a CR right before the LF is dropped
    if (pending_cr) append_byte(line, '\r', marker_);
    pending_cr = c == '\r';
    if (!pending_cr) append_byte(line, static_cast<char>(c), marker_);
  }
  // The end of the text. What was read since the last LF is a line of its
  // own unless it is nothing (or only a CR, the half of a line break).
  ended_ = true;
  return line.length > 0;
}

}  // namespace vornakel::platform
