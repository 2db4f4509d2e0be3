/*
 * Checks how a last-call record is turned into text and JSON, and how it is read from a file with
 * a message for what went wrong. The formatting tests work on records built in memory. The reading
 * tests write bytes to a temporary tree, map drive C: to a folder in it and go through a
 * FileSystem, so path lookup, reading and decoding run together. The sample caller from jane()
 * serves both halves, as a record and, through jane_bytes(), as file content.
 */
#include "transfer/last_call_view.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "testing/map_environment.h"
#include "testing/temp_tree.h"

namespace vornakel {
namespace {

// Negative values show that the day is rounded down, not towards zero: -1 falls on day -1 with
// 86399 seconds left over, which is 23:59:59 on 1969-12-31. The two INT32 limits are the ends of
// what a record can store.
TEST(CallTimeText, CoversTheWholeRangeWithoutAZone) {
  const struct {
    std::int32_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01 00:00:00"},          {-1, "1969-12-31 23:59:59"},
      {951782400, "2000-02-29 00:00:00"},  // a leap day of a century year
      {1735689599, "2024-12-31 23:59:59"}, {1773480413, "2026-03-14 09:26:53"},
      {INT32_MAX, "2038-01-19 03:14:07"},  {INT32_MIN, "1901-12-13 20:45:52"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_clock_seconds(c.seconds), c.text) << c.seconds;
  }
  EXPECT_EQ(format_clock_seconds(1773480413, 'T'), "2026-03-14T09:26:53");
}

// A caller with all fields set. Its call time is 2026-03-14 09:26:53, the text that the tests
// below expect.
LastCallRecord jane() {
  LastCallRecord record;
  record.name = "JANE DOE";
  record.city = "SPRINGFIELD";
  record.user_number = 12;
  record.level = 10;
  record.speed = 28800;
  record.node = 1;
  record.call_time = 1773480413;
  return record;
}

TEST(LastCallText, OneFieldALineWithAlignedLabels) {
  EXPECT_EQ(last_call_text(jane()),
            "User name:      JANE DOE\n"
            "From:           SPRINGFIELD\n"
            "User number:    12\n"
            "Security level: 10\n"
            "Speed:          28800\n"
            "Node:           1\n"
            "Call time:      2026-03-14 09:26:53\n");
}

TEST(LastCallText, KeepsCodePageBytesAndEscapesControlBytes) {
  LastCallRecord record;
  // The lengths are given because a text may hold a zero byte: without the 3, the city below would
  // end after "A". By default 0x82 is kept as a code page letter, while 0x1B and 0x7F become \xHH.
  record.name = std::string("J\x82R\x1B[2J\x7F", 8);
  record.city = std::string("A\0B", 3);
  record.user_number = 65535;
  const std::string text = last_call_text(record);
  EXPECT_EQ(text.substr(0, text.find("User number")),
            std::string("User name:      J\x82R\\x1B[2J\\x7F\n"
                        "From:           A\\x00B\n"));
  EXPECT_NE(text.find("User number:    65535\n"), std::string::npos);
  // A call time of zero is shown as 1970 here: the record has other bytes set, so it does not
  // count as empty.
  EXPECT_NE(text.find("Call time:      1970-01-01 00:00:00\n"),
            std::string::npos);
}

TEST(LastCallJson, OneObjectWithEveryField) {
  EXPECT_EQ(last_call_json(jane()),
            "{\"name\":\"JANE DOE\",\"city\":\"SPRINGFIELD\","
            "\"user_number\":12,\"security_level\":10,\"speed\":28800,"
            "\"node\":1,\"call_time\":\"2026-03-14T09:26:53\","
            "\"call_time_seconds\":1773480413}\n");
}

TEST(LastCallJson, EscapesTextsAndReadsHighBytesAsCodePage437) {
  const struct {
    std::string stored;
    const char* json;
  } cases[] = {
      {"O\"NEIL \\ SON", "\"O\\\"NEIL \\\\ SON\""},
      {std::string("\r\n\t\0\x1B\x7F", 6),
       "\"\\r\\n\\t\\u0000\\u001B\\u007F\""},
      {"\x82\x9A", "\"\\u00E9\\u00DC\""},  // e acute, U umlaut
      {"\xCD\xB3\xFF", "\"\\u2550\\u2502\\u00A0\""},
      {"%s%n%x", "\"%s%n%x\""},
  };
  for (const auto& c : cases) {
    LastCallRecord record;
    record.city = c.stored;
    // A time before 1970 must keep its sign as a bare number and still give a correct date.
    record.call_time = -1;
    EXPECT_EQ(last_call_json(record),
              std::string("{\"name\":\"\",\"city\":") + c.json +
                  ",\"user_number\":0,\"security_level\":0,\"speed\":0,"
                  "\"node\":0,\"call_time\":\"1969-12-31T23:59:59\","
                  "\"call_time_seconds\":-1}\n")
        << c.json;
  }
}

std::string jane_bytes() {
  const LastCallBytes bytes = encode_last_call(jane());
  // The size is passed because the record holds zero bytes; built from the pointer alone, the
  // string would stop right after the name.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(ReadLastCallFile, FindsTheRecordThroughTheDriveInAnyLetterCase) {
  vornakel::testing::TempTree tree;
  testing::MapEnvironment env;
  env.set("VORNAKEL_DRIVE_C", tree.path("c"));
  // The 84 record bytes are followed by 116 others, which the reader must leave alone. The mixed
  // case on disk matches none of the paths asked for.
  tree.write("c/Fd/LastCall.fd", jane_bytes() + std::string(116, '\xEE'));
  for (const char* path :
       {"C:\\FD\\LASTCALL.FD", "c:/fd/lastcall.fd", "C:FD\\LASTCALL.FD"}) {
    // A new FileSystem for each path makes each lookup start from nothing.
    platform::FileSystem fs(env, platform::host_disk());
    const Result<LastCallRecord> record = read_last_call_file(fs, path);
    ASSERT_TRUE(record) << path << ": " << record.failure().describe();
    EXPECT_EQ(record->name, "JANE DOE");
    EXPECT_EQ(record->city, "SPRINGFIELD");
    EXPECT_EQ(record->call_time, 1773480413);
  }
  platform::FileSystem fs(env, platform::host_disk());
  // The same file by its host path, again with a folder and file name in another letter case than
  // on disk.
  EXPECT_TRUE(read_last_call_file(fs, tree.path("c/FD/LASTCALL.FD")));
}

// Two ways lead to the same answer: a file without a byte gives a default record before any
// decoding, and 84 zero bytes decode to empty texts and zero numbers. Bytes after the record, such
// as "TAIL", do not make it count as filled.
TEST(ReadLastCallFile, AnEmptyFileIsNoCallerYetAsAllZeroBytesAre) {
  // FrontDoor creates LASTCALL.FD empty; vornakel's first run fills it.
  const struct {
    const char* label;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"84 zero bytes", std::string(84, '\0')},
      {"84 zero bytes and more", std::string(84, '\0') + "TAIL"},
  };
  for (const auto& c : cases) {
    vornakel::testing::TempTree tree;
    testing::MapEnvironment env;
    env.set("VORNAKEL_DRIVE_C", tree.root() + "/c");
    tree.write("c/FD/LASTCALL.FD", c.content);
    platform::FileSystem fs(env, platform::host_disk());
    const Result<LastCallRecord> by_name =
        read_last_call_file(fs, "C:\\FD\\LASTCALL.FD");
    ASSERT_TRUE(by_name) << c.label << ": " << by_name.failure().describe();
    EXPECT_TRUE(is_empty_record(*by_name)) << c.label;
    EXPECT_EQ(last_call_text(*by_name), "no caller recorded yet\n") << c.label;

    // The same through a file already open, as --check reads it.
    Result<platform::File> file = fs.open_for_reading("C:\\FD\\LASTCALL.FD");
    ASSERT_TRUE(file) << c.label;
    // This reader starts at the file's current position, so it gets a newly opened file.
    const Result<LastCallRecord> opened = read_last_call(*file);
    ASSERT_TRUE(opened) << c.label << ": " << opened.failure().describe();
    EXPECT_TRUE(is_empty_record(*opened)) << c.label;
  }
}

// What is said of a file that holds no record but looks like another.
const std::string kNotARecord =
    "C:\\FD\\LASTCALL.FD: is not a LASTCALL.FD record; it looks like ";
// Ends the message that kNotARecord begins, with the words for the recognised kind between them.
// As both are std::string, the table can join them to literals with +.
const std::string kNameIt =
    ": name FrontDoor's LASTCALL.FD, in the folder that FD_DIR gives in "
    "SFBBS.INI";

// A file that fails to decode is looked at again from its start. If it resembles a known kind,
// that is told; otherwise the fault of the record itself is. The single "x" is text, but without a
// line break and under 84 bytes it proves nothing, so its size is reported. The 77 bytes of dashes
// do contain a line break and are recognised. In the last case 0x01 rules out text, and "J", which
// is 74, is read as the name length.
TEST(ReadLastCallFile, EachFaultGivesOneLine) {
  const std::string record = jane_bytes();
  std::string long_name = record;
  // The lengths are one past their limits. The control and zero bytes in these records keep them
  // from being taken for text, so the length fault is what gets reported.
  long_name[0] = 31;
  std::string long_city = record;
  long_city[31] = 41;
  const struct {
    std::string content;  // written to C:\FD\LASTCALL.FD unless empty
    // Decides whether the file is made. Empty content with true still writes a file, which brings
    // the folder FD into being for the case that names the folder itself.
    bool write;
    std::string path;
    std::string error;  // "@" stands for the tree's folder c/FD
  } cases[] = {
      {"", false, "C:\\FD\\LASTCALL.FD",
       "C:\\FD\\LASTCALL.FD: no such file (@)"},
      {"", false, "D:\\LASTCALL.FD",
       "D:\\LASTCALL.FD: drive D: is not mapped: set VORNAKEL_DRIVE_D to the "
       "folder that holds drive D:"},
      {"", true, "C:\\FD", "C:\\FD: cannot be opened: @: Is a directory"},
      {"x", true, "C:\\FD\\LASTCALL.FD",
       "C:\\FD\\LASTCALL.FD: holds only 1 byte, a last-call record needs 84 "
       "bytes"},
      {record.substr(0, 83), true, "C:\\FD\\LASTCALL.FD",
       "C:\\FD\\LASTCALL.FD: holds only 83 bytes, a last-call record needs "
       "84 bytes"},
      {long_name, true, "C:\\FD\\LASTCALL.FD",
       "C:\\FD\\LASTCALL.FD: name length 31 is larger than its field of 30"},
      {long_city, true, "C:\\FD\\LASTCALL.FD",
       "C:\\FD\\LASTCALL.FD: city length 41 is larger than its field of 40"},
      // Another file named in its place, longer or shorter than a record.
      {"VORNAKEL Log File Started on 03/14/26 at 09:26:53\r\n" +
           std::string(75, '-') + "\r\n09:26:53 * Begin VORNAKEL v1.00\r\n",
       true, "C:\\FD\\LASTCALL.FD",
       kNotARecord +
           "VORNAKEL.LOG, vornakel's "
           "activity log" +
           kNameIt},
      {std::string(75, '-') + "\r\n", true, "C:\\FD\\LASTCALL.FD",
       kNotARecord + "VORNAKEL.LOG, vornakel's activity log" + kNameIt},
      {"[VORN_AKEL]\r\nFD_DIR=C:\\FD\r\n", true, "C:\\FD\\LASTCALL.FD",
       kNotARecord + "a profile such as SFBBS.INI" + kNameIt},
      {"\xEF\xBB\xBF[NODE_1]\nROOT_DIR1=C:\\SF\n", true, "C:\\FD\\LASTCALL.FD",
       kNotARecord + "a profile such as SFBBS.INI" + kNameIt},
      {"12\r\nJANE DOE\r\nSECRET\r\n", true, "C:\\FD\\LASTCALL.FD",
       kNotARecord +
           "a door file such as SFDOORS.DAT (a user number on line "
           "1)" +
           kNameIt},
      {std::string(100, 'x') + "\tJ\x9aRGEN\x1a", true, "C:\\FD\\LASTCALL.FD",
       kNotARecord + "a text file" + kNameIt},
      {std::string("\x1f\x8b\x08\0\0\0\0\0", 8) + std::string(90, '\x01'), true,
       "C:\\FD\\LASTCALL.FD",
       kNotARecord + "a gzip-compressed file, such as a rotated log" + kNameIt},
      // A control byte among text is no text: the record's own fault is
      // told.
      {"JANE DOE\x01" + std::string(80, 'x'), true, "C:\\FD\\LASTCALL.FD",
       "C:\\FD\\LASTCALL.FD: name length 74 is larger than its field of 30"},
  };
  for (const auto& c : cases) {
    vornakel::testing::TempTree tree;
    testing::MapEnvironment env;
    env.set("VORNAKEL_DRIVE_C", tree.path("c"));
    // The mapped folder exists even when no file is written, so the first case fails at the
    // missing FD below it, and the path shown ends there. Drive D: is left unmapped on purpose for
    // the second case.
    tree.make_dir("c");
    if (c.write) tree.write("c/FD/LASTCALL.FD", c.content);
    platform::FileSystem fs(env, platform::host_disk());
    const Result<LastCallRecord> read = read_last_call_file(fs, c.path);
    ASSERT_FALSE(read) << c.error;
    std::string expected = c.error;
    // The tree's location is known only once it has been made, so the host path is filled in here.
    // No expected text holds more than one "@".
    if (const std::size_t at = expected.find('@'); at != std::string::npos) {
      expected.replace(at, 1, tree.path("c/FD"));
    }
    EXPECT_EQ(last_call_file_problem(c.path, read.failure()), expected);
  }
}

}  // namespace
}  // namespace vornakel
