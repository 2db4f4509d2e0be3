#include "callers/log_reader.h"

#define ZLIB_CONST
#include <zlib.h>

#include <memory>
#include <string>

namespace vornakel {

namespace {

constexpr std::size_t kReadChunk = std::size_t{64} * 1024;

Failure damaged(const std::string& why) {
  return Failure::described(std::string(), why);
}

// Inflates the gzip data whose first `available` bytes are in `input` (of
// kReadChunk bytes) and whose rest is read from `file`, feeding the text
// to `parser`.
Status inflate_log(platform::File& file, char* input, std::size_t available,
                   CallLogParser& parser) {
  // gzip members only (the window of 2^15 bytes and the gzip wrapper).
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) {
    return damaged("zlib cannot start inflating");
  }
  // The stream's state is ended however the reading ends.
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> ended(&stream,
                                                               inflateEnd);
  const auto output = std::make_unique<char[]>(kReadChunk);
  bool in_member = false;     // inside a member, which must be ended
  bool member_ended = false;  // a member ended; more may follow
  while (true) {
    stream.next_in = reinterpret_cast<const Bytef*>(input);
    stream.avail_in = static_cast<uInt>(available);
    while (stream.avail_in > 0) {
      in_member = true;
      stream.next_out = reinterpret_cast<Bytef*>(output.get());
      stream.avail_out = static_cast<uInt>(kReadChunk);
      const uLong before = stream.total_out;
      const int status = inflate(&stream, Z_NO_FLUSH);
      parser.feed(
          std::string_view(output.get(), kReadChunk - stream.avail_out));
      if (status == Z_STREAM_END) {
        in_member = false;
        member_ended = true;
        inflateReset(&stream);
        continue;
      }
      if (status == Z_DATA_ERROR && member_ended && stream.total_out == 0 &&
          before == 0) {
        // Bytes after the last member that start none (padding): gzip
        // ignores them, and so does the reading.
        return Done{};
      }
      if (status != Z_OK) {
        return damaged(std::string("holds damaged compressed data (") +
                       (stream.msg != nullptr ? stream.msg : "zlib") + ")");
      }
    }
    const Result<std::size_t> got = file.read(input, kReadChunk);
    if (!got) return got.failure();
    if (*got == 0) break;
    available = *got;
  }
  if (in_member) return damaged("ends inside its compressed data");
  return Done{};
}

// Feeds the first `available` bytes of a plain log, in `input` (of
// kReadChunk bytes), and the rest read from `file` to `parser`.
Status feed_plain_log(platform::File& file, char* input, std::size_t available,
                      CallLogParser& parser) {
  while (true) {
    parser.feed(std::string_view(input, available));
    if (available == 0) return Done{};
    const Result<std::size_t> got = file.read(input, kReadChunk);
    if (!got) return got.failure();
    available = *got;
  }
}

}  // namespace

bool begins_as_gzip(std::string_view first_bytes) {
  return first_bytes.size() >= 2 && first_bytes[0] == '\x1f' &&
         first_bytes[1] == '\x8b';
}

Status read_call_log(platform::File& file, CallLogParser& parser) {
  const auto input = std::make_unique<char[]>(kReadChunk);
  // The first bytes tell whether the log is compressed; a read may give
  // fewer than asked, so it is read until two are there or the file ends.
  std::size_t filled = 0;
  while (filled < 2) {
    const Result<std::size_t> got =
        file.read(input.get() + filled, kReadChunk - filled);
    if (!got) return got.failure();
    if (*got == 0) break;
    filled += *got;
  }
  Status read = begins_as_gzip(std::string_view(input.get(), filled))
                    ? inflate_log(file, input.get(), filled, parser)
                    : feed_plain_log(file, input.get(), filled, parser);
  parser.finish();
  return read;
}

}  // namespace vornakel
