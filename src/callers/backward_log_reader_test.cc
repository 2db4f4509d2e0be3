/*
 * Compares backward readings of a log with a forward parse of the same text. read_backwards()
 * opens a file, calls read_piece() until it gives false or fails, and lets Pieces gather the
 * calls, newest piece first. It then sorts them by position, so that they can be set beside what
 * parsed_calls() finds, and notes whether the pieces moved steadily down to the log's start. Two
 * further tests drive the reader directly, to see where the newest piece starts and what too large
 * a size leads to.
 */
#include "callers/backward_log_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "callers/log_text_for_tests.h"
#include "platform/disk.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

using testing::calls_from;
using testing::calls_text;
using testing::kSomeMorning;
using testing::parsed_calls;
using testing::run_block;
using testing::run_record;
using testing::run_start;

// The calls a backward reading gives, with their positions, piece by
// piece, and how it went.
class Pieces final : public PositionedCallSink {
 public:
  void add(const Call& call, std::uint64_t position) override {
    calls.emplace_back(position, call);
  }
  std::vector<std::pair<std::uint64_t, Call>> calls;
};

// An empty failure means that the whole log was read. The calls are filled in after the last
// piece, so they stay empty when a piece fails, while the count still tells how many were read
// before it.
struct BackwardRead {
  std::vector<Call> calls;  // in the log's order, by position
  int pieces = 0;
  bool pieces_came_last_first = true;
  std::string failure;
};

BackwardRead read_backwards(const std::string& host_path, std::size_t chunk) {
  BackwardRead read;
  Result<platform::File> file =
      platform::host_disk().open(host_path, platform::OpenMode::kRead);
  if (!file) {
    read.failure = file.failure().describe();
    return read;
  }
  BackwardLogReader reader(*file, *file->size_at_open(), chunk);
  Pieces pieces;
  // The exclusive end of the piece about to be read; parsed_from() has the same value before the
  // first piece.
  std::uint64_t last_start = *file->size_at_open();
  while (true) {
    // One vector takes the calls of all pieces, so those from this index on belong to the piece
    // read next.
    const std::size_t before = pieces.calls.size();
    const Result<bool> piece = reader.read_piece(pieces);
    if (!piece) {
      read.failure = piece.failure().describe();
      return read;
    }
    // False brings no piece, so the loop ends before the count goes up.
    if (!*piece) break;
    ++read.pieces;
    // Each piece lies before the one read before it, its calls with it.
    read.pieces_came_last_first &= reader.parsed_from() < last_start;
    // With pieces that start at 900 and then at 400, the second one's calls need positions from
    // 400 to 899.
    for (std::size_t i = before; i < pieces.calls.size(); ++i) {
      read.pieces_came_last_first &=
          pieces.calls[i].first >= reader.parsed_from() &&
          pieces.calls[i].first < last_start;
    }
    last_start = reader.parsed_from();
  }
  // The flag is joined with &=, so an early false stays. An empty log passes when no piece is
  // read: 0 == 0 holds here, while a piece would have failed 0 < 0 above.
  read.pieces_came_last_first &= reader.parsed_from() == 0;
  // Runs A, B and C arrive as C, B, A; sorting by position turns them round into the order that a
  // forward parse gives.
  std::stable_sort(
      pieces.calls.begin(), pieces.calls.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [position, call] : pieces.calls) read.calls.push_back(call);
  return read;
}

// Has no line break, so that a log can put CR LF, LF or nothing after it.
std::string separator() { return std::string(75, '-'); }

TEST(BackwardLogReader, FindsTheCallsOfAReadingFromTheStartWhereverChunksEnd) {
  const std::int64_t t = kSomeMorning;
  // Nine hours before t, which is taken as 09:00:00. So midnight + 7199 is 01:59:59 and midnight +
  // 3600 is 01:00:00, an earlier reading in the same run.
  const std::int64_t midnight = t - std::int64_t{9} * 3600;
  const std::string header =
      "VORNAKEL Log File Started on 03/14/26 at 09:00:00\r\n";
  // Lines that look like separators but are none, cut ones, torn records,
  // foreign bytes and overlong lines, so that chunk edges fall on all of
  // them for one chunk size or another.
  const std::string near_separators =
      separator() + "-\r\n" + separator().substr(1) + "\r\n" + separator() +
      "\r\r\n" + separator() + " \r\n" + "\x1A" + separator() + "\r\n" + "x" +
      separator() + "\r\n";
  // 150 bytes are too few for the eight lines of a record, so this gives no call.
  const std::string torn =
      run_start(t + 500) + run_record("TORN", t + 500).substr(0, 150) + "\r\n";
  // The first row is used again after the loop to count pieces, so the ordinary log has to stay
  // first.
  const struct {
    const char* label;
    std::string text;
  } logs[] = {
      {"an ordinary log", header + calls_from("CALLER", t, 60)},
      {"lines that look like separators",
       calls_from("A", t, 5) + near_separators + run_block("B", t + 400) +
           near_separators + run_block("C", t + 401)},
      {"torn and foreign lines",
       calls_from("A", t, 3) + torn + "garbage\r\n\xff\xfe\r\n" +
           std::string(600, 'x') + "\r\n" + run_block("B", t + 600) + torn +
           std::string(70000, 'y') + "\r\n" + run_block("C", t + 700) +
           "\x1A\x1A" + run_block("D", t + 800) + torn},
      {"runs of two nodes at once",
       run_start(t, 1) + run_start(t + 1, 2) + run_record("ONE", t, 1) +
           run_start(t + 2, 1) + run_record("TWO", t + 1, 2) +
           run_record("THREE", t + 2, 1)},
      {"the clock put back during a run",
       calls_from("A", t, 3) + run_start(t + 7199) + run_record("X", t + 3600)},
      {"a separator line without its begin line",
       // The record is dated by the begin line before the separator, as a
       // reading from the start dates it: in the hour shown twice.
       run_start(midnight + 7199) + separator() + "\r\n" +
           run_record("X", midnight + 3600) + separator() + "\n" + separator() +
           "\n"},
      {"LF line ends and no last line break",
       [&] {
         std::string text = calls_from("LF", t, 12);
         text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
         // With no begin line after it, this separator starts no piece and belongs to the last
         // run's.
         return text + separator();
       }()},
      {"a separator as the last line", calls_from("A", t, 4) + separator()},
      {"records without separator lines",
       [&] {
         std::string text = calls_from("BARE", t, 200);
         // The 2 takes the CR LF along. Begin lines alone start no piece, so the whole log becomes
         // one, longer than the small chunks and read again forward.
         for (std::size_t at = text.find(separator()); at != std::string::npos;
              at = text.find(separator())) {
           text.erase(at, separator().size() + 2);
         }
         return text;
       }()},
      {"a log with no line break", std::string(300000, 'z')},
      {"an empty log", ""},
  };
  testing::TempTree tree;
  for (const auto& log : logs) {
    tree.write("V.LOG", log.text);
    const std::string expected = calls_text(parsed_calls(log.text));
    // 128 is kMinChunkBytes; 131 and 777 put chunk edges where the powers of two do not.
    for (const std::size_t chunk :
         {std::size_t{128}, std::size_t{131}, std::size_t{777},
          std::size_t{4096}, BackwardLogReader::kChunkBytes}) {
      SCOPED_TRACE(std::string(log.label) + ", chunks of " +
                   std::to_string(chunk));
      const BackwardRead read = read_backwards(tree.path("V.LOG"), chunk);
      EXPECT_EQ(read.failure, "");
      EXPECT_EQ(calls_text(read.calls), expected);
      EXPECT_TRUE(read.pieces_came_last_first);
    }
  }
  // A piece a run: the ordinary log's 60 calls, its 8 stopped runs and
  // the header's piece.
  tree.write("V.LOG", logs[0].text);
  // A missed separator would join two pieces and still give the same calls, so it takes this count
  // to notice it.
  EXPECT_EQ(read_backwards(tree.path("V.LOG"), 4096).pieces, 69);
}

TEST(BackwardLogReader, ReadsOnlyAsFarBackAsItIsAsked) {
  // 2,000 calls, well over a megabyte: the newest piece costs one chunk.
  testing::TempTree tree;
  const std::string text = calls_from("CALLER", kSomeMorning, 2000);
  ASSERT_GT(text.size(), 1000000u);
  tree.write("V.LOG", text);
  Result<platform::File> file =
      platform::host_disk().open(tree.path("V.LOG"), platform::OpenMode::kRead);
  ASSERT_TRUE(file);
  BackwardLogReader reader(*file, text.size(), 4096);
  Pieces pieces;
  // This tells only that nothing failed; the call found below shows that a piece was read.
  ASSERT_TRUE(reader.read_piece(pieces).ok());
  ASSERT_EQ(pieces.calls.size(), 1u);
  EXPECT_EQ(pieces.calls[0].second.name, "CALLER1999");
  // The piece starts at its separator line, and its first call has that position.
  EXPECT_EQ(pieces.calls[0].first, text.rfind(separator()));
  EXPECT_GE(reader.parsed_from(), text.size() - 4096);
}

TEST(BackwardLogReader, AFileThatGotShorterFails) {
  testing::TempTree tree;
  const std::string text = calls_from("CALLER", kSomeMorning, 50);
  tree.write("V.LOG", text);
  Result<platform::File> file =
      platform::host_disk().open(tree.path("V.LOG"), platform::OpenMode::kRead);
  ASSERT_TRUE(file);
  // Told a size larger than the file has.
  BackwardLogReader reader(*file, text.size() + 5000, 4096);
  Pieces pieces;
  // The last 4,096 bytes of the claimed size start 904 bytes past the file's real end.
  const Result<bool> piece = reader.read_piece(pieces);
  ASSERT_FALSE(piece);
  EXPECT_EQ(piece.failure().detail, "got shorter while it was read");
}

}  // namespace
}  // namespace vornakel
