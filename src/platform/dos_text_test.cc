#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_tree.h"

namespace vornakel::platform {
namespace {

std::vector<std::string> read_lines(const std::string& bytes) {
  vornakel::testing::TempTree tree;
  tree.write("f.txt", bytes);
  File file = std::move(*open_host_for_reading(tree.path("f.txt")));
  EXPECT_TRUE(file.is_open());
  DosTextReader reader(file, '=');
  std::vector<std::string> lines;
  DosTextLine line;
  while (reader.next(line)) lines.push_back(line.head);
  EXPECT_FALSE(reader.failed());
  return lines;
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

TEST(DosTextReader, LongLinesStayOneLineAndKeepBoundedBytes) {
  const std::string long_key(3 * DosTextLine::kKeptBytes, 'K');
  const std::string value(100, 'v');
  vornakel::testing::TempTree tree;
  tree.write("f.txt", long_key + "=" + value + "\r\nNEXT=1\r\n");
  File file = std::move(*open_host_for_reading(tree.path("f.txt")));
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
  File file = std::move(*open_host_for_reading(tree.path("f.txt")));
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
