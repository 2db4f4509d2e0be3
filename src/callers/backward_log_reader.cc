#include "callers/backward_log_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace vornakel {

namespace {

// Gives the calls of one piece their positions: the piece's start, then
// one more for each call. A call takes many bytes of its piece, so the
// positions stay below the next piece's start.
class PieceCalls final : public CallSink {
 public:
  PieceCalls(PositionedCallSink& sink, std::uint64_t start)
      : sink_(sink), next_(start) {}
  void add(const Call& call) override { sink_.add(call, next_++); }

 private:
  PositionedCallSink& sink_;
  std::uint64_t next_;
};

// The line at the start of `text`, without its line break and a CR before
// it; nullopt when its line break is not in `text` and `text` does not end
// the log.
std::optional<std::string_view> first_line(std::string_view text,
                                           bool ends_log) {
  const std::size_t line_break = text.find('\n');
  if (line_break == std::string_view::npos && !ends_log) return std::nullopt;
  std::string_view line = text.substr(0, line_break);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

BackwardLogReader::BackwardLogReader(platform::File& file, std::uint64_t size,
                                     std::size_t chunk_bytes)
    : file_(file),
      size_(size),
      chunk_bytes_(std::max(chunk_bytes, kMinChunkBytes)),
      window_start_(size),
      searched_to_(size),
      parsed_from_(size) {}

Result<bool> BackwardLogReader::read_piece(PositionedCallSink& sink) {
  if (parsed_from_ == 0) return false;
  // Where the piece starts: after a line break that starts a block, or at
  // the log's start, before its first separator line (the header, or the
  // lines of a log that has none).
  std::uint64_t from = 0;
  while (true) {
    // A line break before parsed_from_ - 1 starts a line inside the part
    // not yet parsed; the last line break found was looked at already.
    const std::uint64_t limit =
        std::max(window_start_, std::min(searched_to_, parsed_from_ - 1));
    const std::string_view unsearched(
        window_.data(), static_cast<std::size_t>(limit - window_start_));
    const std::size_t found = unsearched.rfind('\n');
    if (found != std::string_view::npos) {
      searched_to_ = window_start_ + found;
      if (!starts_block_at(searched_to_ + 1)) continue;
      from = searched_to_ + 1;
      break;
    }
    searched_to_ = window_start_;
    if (window_start_ == 0) break;
    if (Status extended = extend_window(); !extended) return extended.failure();
  }
  if (Status parsed = parse_piece(from, sink); !parsed) return parsed.failure();
  return true;
}

bool BackwardLogReader::starts_block_at(std::uint64_t at) const {
  // The lines end before parsed_from_, which starts a line or ends the log;
  // the window holds their first kLookahead bytes. A line that is not
  // there whole is taken for none that starts a block: no cut there is
  // always safe, the piece only grows.
  const std::uint64_t window_end = window_start_ + window_.size();
  const std::uint64_t end =
      std::min({parsed_from_, window_end, at + kLookahead});
  std::string_view text(window_.data() + (at - window_start_),
                        static_cast<std::size_t>(end - at));
  const bool ends_log = end == size_;
  const std::optional<std::string_view> separator = first_line(text, ends_log);
  if (!separator || !is_separator_line(*separator)) return false;
  const std::size_t next = text.find('\n');
  if (next == std::string_view::npos) return false;
  // A begin line of at most the parser's length, with no Ctrl-Z in it
  // (which the parser drops, so that it would read another line), starts
  // a block anew whatever came before it.
  const std::optional<std::string_view> begin =
      first_line(text.substr(next + 1), ends_log);
  return begin && begin->size() <= CallLogParser::kMaxLineBytes &&
         begin->find('\x1A') == std::string_view::npos && is_begin_line(*begin);
}

Status BackwardLogReader::extend_window() {
  const std::uint64_t start =
      window_start_ > chunk_bytes_ ? window_start_ - chunk_bytes_ : 0;
  const auto fresh = static_cast<std::size_t>(window_start_ - start);
  // What the window held up to a chunk of it, and none of the part that
  // is parsed: enough for the lines that start a block in the new chunk,
  // and the short pieces that end in the old one are parsed from memory.
  const std::size_t kept = static_cast<std::size_t>(
      std::min<std::uint64_t>({window_.size(), parsed_from_ - window_start_,
                               std::max(chunk_bytes_, kLookahead)}));
  spare_.resize(fresh + kept);
  if (Status read = read_exactly(spare_.data(), fresh, start); !read) {
    return read;
  }
  std::memcpy(spare_.data() + fresh, window_.data(), kept);
  window_.swap(spare_);
  window_start_ = start;
  return Done{};
}

Status BackwardLogReader::read_exactly(char* buffer, std::size_t size,
                                       std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const Result<std::size_t> got =
        file_.read_at(buffer + done, size - done, offset + done);
    if (!got) return got.failure();
    if (*got == 0) {
      return Failure::described(std::string(), "got shorter while it was read");
    }
    done += *got;
  }
  return Done{};
}

Status BackwardLogReader::parse_piece(std::uint64_t from,
                                      PositionedCallSink& sink) {
  PieceCalls calls(sink, from);
  CallLogParser parser(calls);
  const std::uint64_t end = parsed_from_;
  if (from >= window_start_ && end <= window_start_ + window_.size()) {
    parser.feed(std::string_view(window_.data() + (from - window_start_),
                                 static_cast<std::size_t>(end - from)));
  } else {
    if (!reread_) reread_ = std::make_unique<char[]>(chunk_bytes_);
    for (std::uint64_t at = from; at < end;) {
      const auto size = static_cast<std::size_t>(
          std::min<std::uint64_t>(chunk_bytes_, end - at));
      if (Status read = read_exactly(reread_.get(), size, at); !read) {
        return read;
      }
      parser.feed(std::string_view(reread_.get(), size));
      at += size;
    }
  }
  parser.finish();
  parsed_from_ = from;
  return Done{};
}

}  // namespace vornakel
