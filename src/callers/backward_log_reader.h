// Reading a plain log from its end backwards, a piece at a time, so that
// the newest calls of a log of any size cost no more than its end.
//
// A piece starts where a run's block starts, at a separator line (a line of
// 75 '-') right before a begin line, which a run writes in one append, or
// at the log's start; it ends where the piece read before it starts. The
// begin line starts a block anew, whatever came before it, so each piece
// is parsed forward by a parser of its own, which finds there the calls
// that a parse of the whole log finds (see call_log.h), dated alike. The log is
// read in chunks; memory holds two of them and one line, whatever the log
// holds: a piece longer than a chunk (a log without separator lines, without
// any line break) is read again from the file, forward, when it is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "callers/call_log.h"
#include "common/result.h"
#include "platform/file.h"

namespace vornakel {

// Receives the calls of a log read in pieces, each with its position in the
// log: a larger position is later in the log. Positions are those of the
// calls' pieces, so two calls never share one.
class PositionedCallSink {
 public:
  virtual ~PositionedCallSink() = default;
  virtual void add(const Call& call, std::uint64_t position) = 0;
};

class BackwardLogReader {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;
  // The smallest chunk the reader takes.
  static constexpr std::size_t kMinChunkBytes = 128;

  // Reads the first `size` bytes of `file` (a regular file, which must
  // outlive the reader) in chunks of `chunk_bytes` (at least
  // kMinChunkBytes; tests choose small ones to put chunk edges anywhere).
  BackwardLogReader(platform::File& file, std::uint64_t size,
                    std::size_t chunk_bytes = kChunkBytes);

  // Parses the piece that ends where the part read so far starts and gives
  // its calls to `sink`, in the log's order. True when a piece was read,
  // false once the log's start was reached (nothing is read then). Fails,
  // saying why in words, on a read error or a file that got shorter than
  // `size`; the reader is then of no further use.
  Result<bool> read_piece(PositionedCallSink& sink);

  // Where the part parsed so far starts: `size` before the first piece, 0
  // after the last.
  std::uint64_t parsed_from() const { return parsed_from_; }

 private:
  // The bytes of a separator line and the begin line after it, at most.
  static constexpr std::size_t kLookahead =
      CallLogParser::kMaxLineBytes + 80 + 2;

  // True when a separator line and a begin line start at `at` (a position
  // in the window after a line break) and end before parsed_from_.
  bool starts_block_at(std::uint64_t at) const;
  // Reads the chunk before the window and puts it in front.
  Status extend_window();
  // Reads `size` bytes at `offset` into `buffer`.
  Status read_exactly(char* buffer, std::size_t size, std::uint64_t offset);
  // Parses [from, parsed_from_) with a parser of its own.
  Status parse_piece(std::uint64_t from, PositionedCallSink& sink);

  platform::File& file_;
  const std::uint64_t size_;
  const std::size_t chunk_bytes_;
  // Bytes [window_start_, window_start_ + window_.size()) of the log: the
  // chunk read last and the start of the part after it.
  std::string window_;
  std::string spare_;  // the next window, made beside the last one
  std::uint64_t window_start_;
  // Line breaks at and after this position have been looked at.
  std::uint64_t searched_to_;
  std::uint64_t parsed_from_;
  std::unique_ptr<char[]> reread_;  // for a piece longer than the window
};

}  // namespace vornakel
