#include "transfer/door_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/map_environment.h"
#include "testing/recording_log.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

using vornakel::testing::RecordingLog;

// 32 lines where line i holds "L<i>", with the six used lines filled.
std::vector<std::string> door_lines() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 32; ++i) lines.push_back("L" + std::to_string(i));
  lines[0] = "12";
  lines[1] = "JANE DOE";
  lines[4] = "28800";
  lines[10] = "10";
  lines[23] = "3";
  lines[31] = "SPRINGFIELD";
  return lines;
}

std::string join(const std::vector<std::string>& lines, const char* brk) {
  std::string text;
  for (const std::string& line : lines) text += line + brk;
  return text;
}

LastCallRecord parse(const std::string& text, std::size_t chunk = 7) {
  DoorCaller caller;
  DoorTextParser parser(caller);
  // Fed in small pieces, so lines and line breaks straddle the chunks.
  for (std::size_t pos = 0; pos < text.size() && !parser.done(); pos += chunk) {
    parser.feed(std::string_view(text).substr(pos, chunk));
  }
  parser.finish();
  return caller.record;
}

TEST(DoorTextParser, FieldsFromTheSixLines) {
  for (const char* brk : {"\r\n", "\n", "\r", "\r\n\r\n\n"}) {
    const LastCallRecord record = parse(join(door_lines(), brk));
    EXPECT_EQ(record.user_number, 12) << brk;
    EXPECT_EQ(record.name, "JANE DOE");
    EXPECT_EQ(record.speed, 28800);
    EXPECT_EQ(record.level, 10);
    EXPECT_EQ(record.node, 3);
    EXPECT_EQ(record.city, "SPRINGFIELD");
  }
}

TEST(DoorTextParser, EmptyLinesDoNotCountButBlankLinesDo) {
  std::vector<std::string> lines = door_lines();
  // An empty third line: the sixth line becomes the speed.
  std::string text = join({lines.begin(), lines.begin() + 2}, "\r\n") + "\r\n" +
                     join({lines.begin() + 2, lines.end()}, "\r\n");
  LastCallRecord record = parse(text);
  EXPECT_EQ(record.speed, 28800);
  EXPECT_EQ(record.city, "SPRINGFIELD");

  // A line of blanks counts: everything after it moves down one line.
  lines.insert(lines.begin() + 2, "   ");
  record = parse(join(lines, "\r\n"));
  EXPECT_EQ(record.name, "JANE DOE");
  EXPECT_EQ(record.speed, 0);  // line 5 is now "L4"
  EXPECT_EQ(record.level, 0);
  EXPECT_EQ(record.city, "L31");
}

TEST(DoorTextParser, NumberLines) {
  const struct {
    const char* speed;
    std::uint16_t value;
  } cases[] = {{"65535", 65535}, {"65536", 0},      {"300 BPS", 300},
               {"-1", 65535},    {"-65536", 0},     {"abc", 0},
               {"  42", 42},     {"99999999999", 0}};
  for (const auto& c : cases) {
    std::vector<std::string> lines = door_lines();
    lines[4] = c.speed;
    EXPECT_EQ(parse(join(lines, "\r\n")).speed, c.value) << c.speed;
  }
}

TEST(DoorTextParser, ShortFilesFillOnlyWhatTheyHave) {
  std::vector<std::string> lines = door_lines();
  LastCallRecord record =
      parse(join({lines.begin(), lines.begin() + 31}, "\n"));
  EXPECT_EQ(record.node, 3);
  EXPECT_EQ(record.city, "");
  record = parse(join({lines.begin(), lines.begin() + 10}, "\n"));
  EXPECT_EQ(record.user_number, 12);
  EXPECT_EQ(record.name, "JANE DOE");
  EXPECT_EQ(record.speed, 28800);
  EXPECT_EQ(record.level, 0);
  EXPECT_EQ(record.node, 0);
  // The last line needs no line break.
  record = parse("7\r\nNO BREAK");
  EXPECT_EQ(record.user_number, 7);
  EXPECT_EQ(record.name, "NO BREAK");
  record = parse("");
  EXPECT_EQ(record.user_number, 0);
  EXPECT_EQ(record.name, "");
}

TEST(DoorTextParser, LongTextsAreCutAndCtrlZIsContent) {
  std::vector<std::string> lines = door_lines();
  lines[1] = std::string(200, 'N');
  lines[31] = std::string(200, 'C');
  LastCallRecord record = parse(join(lines, "\r\n"));
  EXPECT_EQ(record.name, std::string(30, 'N'));
  EXPECT_EQ(record.city, std::string(40, 'C'));
  EXPECT_EQ(record.user_number, 12);

  // A Ctrl-Z on a line of its own is one more line.
  lines = door_lines();
  lines.insert(lines.begin(), "\x1a");
  record = parse(join(lines, "\r\n"));
  EXPECT_EQ(record.user_number, 0);
  EXPECT_EQ(record.name, "12");
}

TEST(DoorTextParser, NulEndsTheText) {
  const std::string text = std::string("12\r\nJANE\r\n\0\r\nX\r\n", 14);
  const LastCallRecord record = parse(text);
  EXPECT_EQ(record.user_number, 12);
  EXPECT_EQ(record.name, "JANE");
  EXPECT_EQ(record.speed, 0);
}

TEST(DoorTextParser, TellsTheLineANulEnds) {
  using namespace std::string_literals;
  const std::string whole = join(door_lines(), "\r\n");
  const struct {
    std::string text;
    std::size_t lines;
    std::size_t nul_line;  // 0: no NUL ended the text
    std::string name;
  } cases[] = {
      // At the start of a line: that line is the next one, and not read.
      {"12\r\nJANE\r\n\0L3\r\n"s, 2, 3, "JANE"},
      // After empty lines, which count for nothing.
      {"12\r\n\r\n\r\n\0JANE\r\n"s, 1, 2, ""},
      // Inside a line: what stands before it is the line.
      {"12\r\nJA\0NE\r\n"s, 2, 2, "JA"},
      {"\0"s + whole, 0, 1, ""},
      {whole, 32, 0, "JANE DOE"},
      // After the last needed line the text is not read any further.
      {whole + "\0"s, 32, 0, "JANE DOE"},
  };
  for (const auto& c : cases) {
    // Whole, and in pieces that put the NUL first in a piece of its own.
    for (std::size_t chunk : {c.text.size(), std::size_t{1}}) {
      DoorCaller caller;
      DoorTextParser parser(caller);
      for (std::size_t pos = 0; pos < c.text.size() && !parser.done();
           pos += chunk) {
        parser.feed(std::string_view(c.text).substr(pos, chunk));
      }
      parser.finish();
      EXPECT_EQ(caller.lines, c.lines) << c.text.size() << "/" << chunk;
      EXPECT_EQ(caller.nul_line, c.nul_line) << c.text.size() << "/" << chunk;
      EXPECT_EQ(caller.record.name, c.name) << c.text.size() << "/" << chunk;
    }
  }
}

TEST(ReadDoorFile, FromTheRootDirectoryRegardlessOfCase) {
  vornakel::testing::TempTree tree;
  testing::MapEnvironment env({{"VORNAKEL_DRIVE_C", tree.root()}});
  platform::FileSystem fs(env, platform::host_disk());
  RecordingLog log;
  tree.write("Sf/SfDoors.Dat", join(door_lines(), "\r\n"));
  Result<DoorCaller> caller = read_door_file("c:\\sf\\", fs, log);
  ASSERT_TRUE(caller);
  EXPECT_EQ(caller->record.name, "JANE DOE");
  EXPECT_EQ(caller->lines, 32u);
  EXPECT_TRUE(log.lines.empty());

  Result<DoorCaller> missing = read_door_file("C:\\NONE\\", fs, log);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.failure().host_path, tree.path("NONE"));
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"! Could not open SFDOORS.DAT"});
}

TEST(ReadDoorFile, FilesOfAnySizeReadToTheirEnd) {
  // A line far longer than a read of a large file takes, so the fields
  // after it come from later reads.
  std::vector<std::string> long_third = door_lines();
  long_third[2] = std::string(40000, 'x');
  const struct {
    std::string text;
    std::uint16_t user_number;
    std::string city;
    std::size_t lines;
  } cases[] = {
      {"", 0, "", 0},
      {"12\r\nJANE", 12, "", 2},
      {join(door_lines(), "\r\n"), 12, "SPRINGFIELD", 32},
      {join(long_third, "\r\n"), 12, "SPRINGFIELD", 32},
  };
  for (const auto& c : cases) {
    vornakel::testing::TempTree tree;
    testing::MapEnvironment env({{"VORNAKEL_DRIVE_C", tree.root()}});
    platform::FileSystem fs(env, platform::host_disk());
    RecordingLog log;
    tree.write("SF/SFDOORS.DAT", c.text);
    Result<DoorCaller> caller = read_door_file("C:\\SF\\", fs, log);
    ASSERT_TRUE(caller) << c.text.size();
    EXPECT_EQ(caller->record.user_number, c.user_number) << c.text.size();
    EXPECT_EQ(caller->record.city, c.city) << c.text.size();
    EXPECT_EQ(caller->lines, c.lines) << c.text.size();
    EXPECT_TRUE(log.lines.empty());
  }
}

}  // namespace
}  // namespace vornakel
