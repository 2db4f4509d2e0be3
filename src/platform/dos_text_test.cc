#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/disk.h"
#include "testing/temp_tree.h"

namespace vornakel::platform {
namespace {

// The lines of `bytes` as the reader gives them from a file.
std::vector<DosTextLine> read_whole_lines(const std::string& bytes) {
  vornakel::testing::TempTree tree;
  tree.write("f.txt", bytes);
  File file = std::move(*host_disk().open(tree.path("f.txt"), OpenMode::kRead));
  EXPECT_TRUE(file.is_open());
  DosTextReader reader(file, '=');
  std::vector<DosTextLine> lines;
  DosTextLine line;
  while (reader.next(line)) lines.push_back(line);
  EXPECT_FALSE(reader.failed());
  return lines;
}

std::vector<std::string> read_lines(const std::string& bytes) {
  std::vector<std::string> heads;
  for (const DosTextLine& line : read_whole_lines(bytes)) {
    heads.push_back(line.head);
  }
  return heads;
}

TEST(DosTextReader, LineBreaksCtrlZAndLastLine) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\r\n\r\nB", {"A", "", "B"}},  // a last line without a break counts
      {"A\r\nB\r", {"A", "B"}},        // ...and its dangling CR is dropped
      {"A\rB\r\n", {"A\rB"}},          // a CR alone is content
      {"A\r\n\x1a"
       "B\r\n",
       {"A"}},  // Ctrl-Z ends the text
      {"A\x1a\r\n", {"A"}},
      {"", {}},
      {"\r\n", {""}},
      {std::string("A\0B\n", 4), {std::string("A\0B", 3)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_lines(c.bytes), c.lines);
  }
}

TEST(DosTextReader, LineBreaksAndCtrlZAtTheEdgeOfAChunk) {
  // The first chunk ends right after `fill`'s last byte and the byte that
  // follows it.
  const std::string fill(DosTextReader::kChunk - 1, 'a');
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {fill + "\r\nB", {fill, "B"}},       // CR ends a chunk, its LF the next
      {fill + "\rB\n", {fill + "\rB"}},    // a CR before another byte stays
      {fill + "\nB", {fill, "B"}},         // LF the last byte of a chunk
      {fill + "a\nB", {fill + "a", "B"}},  // LF the first of the next
      {fill + "a\x1a"
              "B\n",
       {fill + "a"}},              // Ctrl-Z the first byte of a chunk
      {fill + "\r\x1a", {fill}},   // a CR right before Ctrl-Z is dropped
      {fill + "\r", {fill}},       // ...as at the end of the file
      {fill + "a", {fill + "a"}},  // the file fills the chunk exactly
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_lines(c.bytes), c.lines) << c.bytes.substr(fill.size());
  }
}

TEST(DosTextReader, ValueAfterAMarkerAtTheEdgeOfAChunk) {
  const std::size_t chunk = DosTextReader::kChunk;
  const struct {
    std::string bytes;
    std::string after_marker;
  } cases[] = {
      {std::string(chunk - 1, 'K') + "=VALUE\r\n", "VALUE"},
      {std::string(chunk - 3, 'K') + "=VALUE\r\n", "VALUE"},
      {std::string(chunk - 3, 'K') + "=ab=c\r\n", "c"},
      {std::string(chunk - 2, 'K') + "=\r=\r\n", ""},
      {std::string(chunk - 2, 'K') + "=\r\n", ""},
  };
  for (const auto& c : cases) {
    const std::vector<DosTextLine> lines = read_whole_lines(c.bytes);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].has_marker);
    EXPECT_EQ(lines[0].after_marker, c.after_marker);
    EXPECT_EQ(lines[0].length, c.bytes.size() - 2);
  }
}

TEST(DosTextReader, LongLinesStayOneLineAndKeepBoundedBytes) {
  const std::string long_key(3 * DosTextLine::kKeptBytes, 'K');
  const std::string value(100, 'v');
  vornakel::testing::TempTree tree;
  tree.write("f.txt", long_key + "=" + value + "\r\nNEXT=1\r\n");
  File file = std::move(*host_disk().open(tree.path("f.txt"), OpenMode::kRead));
  DosTextReader reader(file, '=');
  DosTextLine line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line.length, long_key.size() + 1 + value.size());
  EXPECT_EQ(line.head.size(), DosTextLine::kKeptBytes);
  EXPECT_FALSE(line.is_whole());
  EXPECT_TRUE(line.has_marker);
  EXPECT_EQ(line.after_marker, value);
  EXPECT_EQ(line.offset, 0u);
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line.head, "NEXT=1");
  EXPECT_EQ(line.offset, long_key.size() + 1 + value.size() + 2);
  EXPECT_EQ(line.after_marker, "1");
  EXPECT_FALSE(reader.next(line));
}

TEST(DosTextReader, ValueIsTextAfterTheLastMarker) {
  vornakel::testing::TempTree tree;
  tree.write("f.txt", "A=B=C\r\nKEY = VALUE \r\nNOEQUALS\r\nE=\r\n");
  File file = std::move(*host_disk().open(tree.path("f.txt"), OpenMode::kRead));
  DosTextReader reader(file, '=');
  DosTextLine line;
  const struct {
    bool has_marker;
    const char* after;
  } expected[] = {{true, "C"}, {true, " VALUE "}, {false, ""}, {true, ""}};
  for (const auto& e : expected) {
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line.has_marker, e.has_marker) << line.head;
    EXPECT_EQ(line.after_marker, e.after) << line.head;
  }
}

TEST(DosText, WrittenLinesEndInCrLf) {
  std::string out;
  append_dos_line(out, "one");
  append_dos_line(out, "");
  EXPECT_EQ(out, "one\r\n\r\n");
}

}  // namespace
}  // namespace vornakel::platform
