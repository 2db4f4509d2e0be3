#include "platform/dos_text.h"

namespace vornakel::platform {

namespace {

// Adds `bytes`, the next part of one line, to `line`.
void append_bytes(DosTextLine& line, std::string_view bytes, char marker) {
  line.head.append(bytes.substr(0, DosTextLine::kKeptBytes - line.head.size()));
  line.length += bytes.size();
  if (const std::size_t last = bytes.rfind(marker);
      last != std::string_view::npos) {
    line.has_marker = true;
    line.after_marker.clear();
    bytes.remove_prefix(last + 1);
  } else if (!line.has_marker) {
    return;
  }
  line.after_marker.append(
      bytes.substr(0, DosTextLine::kKeptBytes - line.after_marker.size()));
}

}  // namespace

void append_dos_line(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);  // one allocation at most
  out.append(text).append("\r\n");
}

DosTextReader::DosTextReader(File& file, char marker, std::uint64_t start)
    : file_(&file), marker_(marker), read_pos_(start) {}

std::string_view DosTextReader::available() {
  if (buffer_pos_ == buffer_size_) {
    // Only regular files are read here, and for them a read that gives
    // fewer bytes than asked has reached the end: asking again would only
    // cost a call that returns nothing.
    if (at_end_) return {};
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kChunk);
    const Result<std::size_t> n =
        file_->read_at(buffer_.get(), kChunk, read_pos_);
    const std::size_t got = n ? *n : 0;
    read_pos_ += got;
    at_end_ = n && got < kChunk;
    if (!n) {
      failed_ = true;
      error_number_ = n.failure().error_number;
    }
    buffer_pos_ = 0;
    buffer_size_ = got;
  }
  return {buffer_.get() + buffer_pos_, buffer_size_ - buffer_pos_};
}

bool DosTextReader::next(DosTextLine& line) {
  if (ended_) return false;
  // A new line, in the memory that the last one's texts hold.
  line.head.clear();
  line.length = 0;
  line.offset = position();
  line.has_marker = false;
  line.after_marker.clear();
  // A CR that ends a piece is held back until the next byte tells whether
  // it is the first half of a line break.
  bool pending_cr = false;
  for (;;) {
    const std::string_view bytes = available();
    if (bytes.empty()) break;
    const std::size_t lf = bytes.find('\n');
    std::string_view piece = bytes.substr(0, lf);
    const std::size_t ctrl_z = piece.find(kEndOfText);
    if (ctrl_z != std::string_view::npos) piece = piece.substr(0, ctrl_z);
    if (pending_cr && !piece.empty()) append_bytes(line, "\r", marker_);
    pending_cr = !piece.empty() && piece.back() == '\r';
    append_bytes(line, pending_cr ? piece.substr(0, piece.size() - 1) : piece,
                 marker_);
    if (ctrl_z != std::string_view::npos) break;
    if (lf != std::string_view::npos) {
      buffer_pos_ += lf + 1;
      return true;  // a CR right before the LF is dropped
    }
    buffer_pos_ += bytes.size();
  }
  // The end of the text. What was read since the last LF is a line of its
  // own unless it is nothing (or only a CR, the half of a line break).
  ended_ = true;
  return line.length > 0;
}

}  // namespace vornakel::platform
