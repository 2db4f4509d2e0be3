/*
 * Feeds made-up log text to CallLogParser and compares the calls and counts it gives. Small
 * builders make separator, begin, record and end lines, which the tests join, cut or garble;
 * parse_whole() and parse_bytewise() then run the text through a fresh parser and finish it before
 * taking the counts. One test has the run's own writing code produce the log instead, so that
 * writer and parser are held to the same format. The last tests cover rotation numbers in file
 * names and the reading of plain and gzip files through a mapped drive C:.
 */
#include "callers/call_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "callers/log_reader.h"
#include "callers/log_text_for_tests.h"
#include "callers/rotated_copies.h"
#include "platform/console.h"
#include "run/activity_log.h"
#include "testing/kept_calls.h"
#include "testing/map_environment.h"
#include "testing/recording_log.h"
#include "testing/temp_tree.h"
#include "transfer/last_call_file.h"

namespace vornakel {
namespace {

using testing::gzip;
using testing::KeptCalls;
using testing::read_call_log_file;

struct Parsed {
  std::vector<Call> calls;
  CallLogCounts counts;
};

// finish() has to come before counts(): it ends a last line without a break, turns a waiting
// record into a torn one and works out the stopped runs.
Parsed parse_whole(const std::string& text) {
  KeptCalls kept;
  CallLogParser parser(kept);
  parser.feed(text);
  parser.finish();
  return {kept.calls, parser.counts()};
}

// With one byte to a feed, every line has to be put together across calls, and a CR comes apart
// from its LF. State lost at the edge of a piece would make the result differ from parse_whole().
Parsed parse_bytewise(const std::string& text) {
  KeptCalls kept;
  CallLogParser parser(kept);
  for (const char c : text) parser.feed(std::string_view(&c, 1));
  parser.finish();
  return {kept.calls, parser.counts()};
}

// An empty string stands for no calls, and "ANNA|BERT" for two in log order.
std::string names_of(const std::vector<Call>& calls) {
  std::string names;
  for (const Call& call : calls)
    names += (names.empty() ? "" : "|") + call.name;
  return names;
}

// One string holds all six counts, so a failed comparison shows them together.
std::string counts_text(const CallLogCounts& c) {
  return std::to_string(c.calls) + " calls, " + std::to_string(c.stopped_runs) +
         " stopped, " + std::to_string(c.torn_blocks) + " torn, " +
         std::to_string(c.foreign_lines) + " foreign, " +
         std::to_string(c.other_version_blocks) + " other, " +
         std::to_string(c.ctrl_z_bytes) + " ^Z";
}

const std::string kSeparator = std::string(75, '-') + "\r\n";

// The lines of a block as a run that wrote its record leaves them.
std::string begin_lines(const std::string& time, const std::string& date,
                        const std::string& version = "v1.00") {
  // The lines after the begin line have a valid time and a known marker, so the parser passes over
  // them without counting them as foreign. A version other than v1.00 makes this a block of
  // another version.
  return kSeparator + time + " * Begin VORNAKEL " + version + " on " + date +
         "\r\n" + time + " - Using VORNAKEL custom configuration\r\n" + time +
         " >      VORNAKEL INI File: C:\\SF\\SFBBS.INI\r\n" + time +
         " >            Node Number:   1\r\n" + time +
         " - Loading Basic Configuration\r\n" + time +
         " - Loading VORNAKEL Configuration\r\n";
}

std::string record_lines(const std::string& time, const std::string& name,
                         const std::string& node = "    1") {
  // Seven of a record's eight lines: without end_line() after them they are torn and give no call.
  // The name and node go in as they are, so a test can pass a raw control byte or a number that is
  // not in the five-wide form.
  return time + " + LASTCALL.FD updated successfully\r\n" + time +
         " >      User Name: " + name + "\r\n" + time +
         " >           From: SPRINGFIELD\r\n" + time +
         " >         User #:    12\r\n" + time +
         " >          Level:    10\r\n" + time +
         " >          Speed: 28800\r\n" + time + " >           Node: " + node +
         "\r\n";
}

// Completes a record right before it and gives the date that the call is counted from.
std::string end_line(const std::string& time, const std::string& date) {
  return time + " * End VORNAKEL v1.00 on " + date + "\r\n";
}

std::string call_block(const std::string& name,
                       const std::string& time = "21:14:03",
                       const std::string& date = "06/17/95") {
  return begin_lines(time, date) + record_lines(time, name) +
         end_line(time, date);
}

// `text` with a Ctrl-Z before each of its line breaks.
std::string ctrl_z_before_each_break(const std::string& text) {
  // Looks for CR, so a text of LF lines comes back unchanged.
  std::string out;
  for (const char c : text) {
    if (c == '\r') out.push_back('\x1A');
    out.push_back(c);
  }
  return out;
}

// Has a begin line but no record. It raises the parser's number of own begin lines and neither
// calls nor torn blocks, and finish() reports the difference as stopped runs.
std::string stopped_block() {
  return begin_lines("21:20:00", "06/17/95") +
         "21:20:00 ! FD_DIR not defined in C:\\SF\\SFBBS.INI\r\n"
         "21:20:00 ! Could not open OR error processing C:\\SF\\SFBBS.INI\r\n";
}

TEST(CallLogParser, ReadsEveryFieldOfARecordedCall) {
  const Parsed parsed =
      parse_whole("VORNAKEL Log File Started on 06/17/95 at 21:14:03\r\n" +
                  call_block("JANE DOE", "21:14:03", "06/17/95"));
  ASSERT_EQ(parsed.calls.size(), 1u);
  const Call& call = parsed.calls[0];
  EXPECT_EQ(call.name, "JANE DOE");
  EXPECT_EQ(call.city, "SPRINGFIELD");
  EXPECT_EQ(call.user_number, 12);
  EXPECT_EQ(call.level, 10);
  EXPECT_EQ(call.speed, 28800);
  EXPECT_EQ(call.node, 1);
  // June 17th, 1995 is day 9298, and 9298 * 86400 + 76443 is this number; 76443 is 21:14:03 as a
  // second of the day.
  EXPECT_EQ(call.time, 803423643);  // 1995-06-17 21:14:03
  // The header line in front is known to the parser, so it adds nothing to the foreign lines.
  EXPECT_EQ(counts_text(parsed.counts),
            "1 calls, 0 stopped, 0 torn, 0 foreign, 0 other, 0 ^Z");
}

TEST(CallLogParser, ReadsWhatTheRunWritesAcrossMidnight) {
  // The log and the record written by the run's own code, the clock
  // ticking a second a reading from 23:59:58: the begin line is on one day
  // and the record on the next.
  class TickingClock final : public platform::Clock {
   public:
    // The first two readings are 23:59:58 and 23:59:59, and the third is midnight.
    std::int64_t now_utc() override { return next_++; }
    std::int64_t next_ = 1781740798;  // 2026-06-17 23:59:58 UTC
  };
  // The log holds local times. With a zone that has no offset they equal the clock's own seconds,
  // so the two can be compared below.
  testing::ZoneGuard zone("UTC0");
  testing::TempTree tree;
  tree.write("LASTCALL.FD", std::string(84, '\0'));
  testing::MapEnvironment env;
  platform::FileSystem fs(env, platform::host_disk());
  TickingClock clock;
  Result<ActivityLog> log = ActivityLog::open(tree.path("V.LOG"), fs, clock);
  ASSERT_TRUE(log);
  Result<platform::File> lastcall =
      fs.open_for_update(tree.path("LASTCALL.FD"));
  ASSERT_TRUE(lastcall);
  LastCallRecord record;
  record.name = std::string("A\x1B[2J\x07Z\\x41\x82", 11);
  // The longest city that the parser takes; one byte more would make the record torn.
  record.city = std::string(40, 'C');
  record.user_number = 65535;
  // Written as a single digit 0, which the parser's check for leading zeros must let through. The
  // 65535 above is the largest number it takes.
  record.level = 0;
  record.speed = 300;
  record.node = 99;
  platform::StringConsole console;
  ASSERT_TRUE(write_last_call(record, *lastcall, clock, *log, console));
  // The parser makes a call of a record only once it has read its end line, so the log is ended
  // before it is read back.
  log->log_end();
  log->close();

  const Parsed parsed = parse_whole(tree.read("V.LOG"));
  ASSERT_EQ(parsed.calls.size(), 1u) << tree.read("V.LOG");
  const Call& call = parsed.calls[0];
  // The log holds caller text escaped. Equal bytes show that the parser undoes it exactly: a
  // backslash followed by x41 comes back as four characters and not as the letter A.
  EXPECT_EQ(call.name, record.name);
  EXPECT_EQ(call.city, record.city);
  EXPECT_EQ(call.user_number, 65535);
  EXPECT_EQ(call.level, 0);
  EXPECT_EQ(call.speed, 300);
  EXPECT_EQ(call.node, 99);
  // The "+" line's clock reading, on the day after the begin line.
  EXPECT_GE(call.time, 1781740800);
  // The lower bound is midnight, day 20622 times 86400. A few seconds above it leave room for the
  // number of clock readings made before the "+" line.
  EXPECT_LE(call.time, 1781740805);
  // The test sets no call_time itself; the value comes from write_last_call().
  EXPECT_EQ(call.time, record.call_time + 1);  // one reading later
}

// Most rows put a good call after the damage, to show that the parser finds its way back. A line
// that breaks a record is looked at once more on its own, so a separator or begin line there still
// starts the next block.
TEST(CallLogParser, PassesOverWhatIsNoRecordedCallAndCountsIt) {
  const std::string a = call_block("ANNA");
  const std::string b = call_block("BERT");
  // Has no end line, and some rows cut it short. After the cut before "Level", the leftover
  // "21:14:03 " runs into the next block's separator: that glued line ends the record as torn and
  // is itself foreign, hence 1 torn and 1 foreign.
  const std::string record = record_lines("21:14:03", "CUT");
  const struct {
    const char* label;
    std::string text;
    const char* names;
    // Stopped runs are own begin lines less calls and torn blocks, and not below 0. Two calls and
    // a stopped run give 3 - 2 = 1, while a record without a begin line followed by a good call
    // would give 1 - 2 and counts as 0. The row with 18 Ctrl-Z has 2 on a line of their own, 1
    // inside the name and 1 before each of the block's 15 line breaks.
    const char* counts;
  } cases[] = {
      {"two calls and a stopped run", a + stopped_block() + b, "ANNA|BERT",
       "2 calls, 1 stopped, 0 torn, 0 foreign, 0 other, 0 ^Z"},
      {"a log of LF lines only",
       "21:00:00 * Begin VORNAKEL v1.00 on 06/17/95\n" +
           record_lines("21:00:01", "LF") +
           "21:00:01 * End VORNAKEL v1.00 on 06/17/95\n",
       "LF", "1 calls, 0 stopped, 0 torn, 0 foreign, 0 other, 0 ^Z"},
      {"the record cut after three caller lines",
       a + begin_lines("21:30:00", "06/17/95") +
           record.substr(0, record.find(">          Level")) + b,
       "ANNA|BERT", "2 calls, 0 stopped, 1 torn, 1 foreign, 0 other, 0 ^Z"},
      {"a caller line cut short by a full disk",
       a + begin_lines("21:30:00", "06/17/95") +
           record.substr(0, record.find("SPRINGFIELD") + 4) + "\r\n" + b,
       "ANNA|BERT", "2 calls, 0 stopped, 1 torn, 0 foreign, 0 other, 0 ^Z"},
      {"the log ends inside a record",
       a + begin_lines("21:30:00", "06/17/95") +
           record.substr(0, record.find(">         User #")),
       "ANNA", "1 calls, 0 stopped, 1 torn, 1 foreign, 0 other, 0 ^Z"},
      {"a record with no begin line before it", record + a, "ANNA",
       "1 calls, 0 stopped, 1 torn, 0 foreign, 0 other, 0 ^Z"},
      {"a block of another version, record and all",
       begin_lines("21:14:03", "06/17/95", "v2.10") +
           record_lines("21:14:03", "NEWER") +
           "21:14:03 @ a marker of its own\r\n" + a,
       "ANNA", "1 calls, 0 stopped, 0 torn, 0 foreign, 1 other, 0 ^Z"},
      {"foreign and garbled lines",
       "garbage\r\n25:00:00 - not a time\r\n21:14:03 # no marker\r\n"
       "\x01\x02\r\n21:14:03 * Begin VORNAKEL v1.00 on 13/01/95\r\n" +
           a + "21:14:03x- glued\r\n",
       "ANNA", "1 calls, 0 stopped, 0 torn, 6 foreign, 0 other, 0 ^Z"},
      {"a garbled begin line, a record dated by its own end line",
       "21:14:03 * Begin VORNAKEL v1.00 on 02/30/95\r\n" +
           record_lines("21:14:03", "DATED") + end_line("21:14:03", "06/17/95"),
       "DATED", "1 calls, 0 stopped, 0 torn, 1 foreign, 0 other, 0 ^Z"},
      {"a record whose end line is missing or garbled",
       begin_lines("21:30:00", "06/17/95") + record_lines("21:30:00", "NOEND") +
           a + begin_lines("21:40:00", "06/17/95") +
           record_lines("21:40:00", "BADEND") +
           end_line("21:40:00", "06/31/95") + b,
       "ANNA|BERT", "2 calls, 0 stopped, 2 torn, 0 foreign, 0 other, 0 ^Z"},
      {"caller lines out of order",
       a + begin_lines("21:30:00", "06/17/95") +
           "21:30:00 + LASTCALL.FD updated successfully\r\n"
           "21:30:00 >           From: SPRINGFIELD\r\n",
       "ANNA", "1 calls, 0 stopped, 1 torn, 0 foreign, 0 other, 0 ^Z"},
      {"numbers not as %5u writes them",
       a + begin_lines("21:30:00", "06/17/95") +
           record_lines("21:30:00", "ZERO", "00001") + b +
           begin_lines("21:40:00", "06/17/95") +
           record_lines("21:40:00", "BIG", "65536"),
       "ANNA|BERT", "2 calls, 0 stopped, 2 torn, 0 foreign, 0 other, 0 ^Z"},
      {"a name longer than a record holds",
       call_block(std::string(31, 'N')) + b, "BERT",
       "1 calls, 0 stopped, 1 torn, 0 foreign, 0 other, 0 ^Z"},
      {"a raw control byte in a name", call_block("BEL\x07") + b, "BERT",
       "1 calls, 0 stopped, 1 torn, 0 foreign, 0 other, 0 ^Z"},
      {"a line longer than any of the log",
       a + std::string(5000, 'x') + "\r\n" + b, "ANNA|BERT",
       "2 calls, 0 stopped, 0 torn, 1 foreign, 0 other, 0 ^Z"},
      {"a stray Ctrl-Z hides nothing after it", a + "\x1A" + b, "ANNA|BERT",
       "2 calls, 0 stopped, 0 torn, 0 foreign, 0 other, 1 ^Z"},
      {"Ctrl-Z inside lines and on a line of its own",
       a + "\x1A\x1A\r\n" + ctrl_z_before_each_break(call_block("BE\x1ART")),
       "ANNA|BERT", "2 calls, 0 stopped, 0 torn, 0 foreign, 0 other, 18 ^Z"},
      {"an empty log", "", "",
       "0 calls, 0 stopped, 0 torn, 0 foreign, 0 other, 0 ^Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Parsed whole = parse_whole(c.text);
    EXPECT_EQ(names_of(whole.calls), c.names);
    EXPECT_EQ(counts_text(whole.counts), c.counts);
    // Fed a byte at a time, the text gives the same.
    const Parsed bytewise = parse_bytewise(c.text);
    EXPECT_EQ(names_of(bytewise.calls), c.names);
    EXPECT_EQ(counts_text(bytewise.counts), c.counts);
  }
}

// The date comes from the record's own end line, and a gap of half a day (43,200 seconds) tells
// midnight from a clock that was put back. A record at 86399 with its end line at 0 is more than
// that apart, so it falls on the day before. One at 7199 with its end line at 3600 is only 3,599
// apart and keeps the day.
TEST(CallLogParser, DatesEachCallByTheEndLineWrittenWithIt) {
  // Times in seconds since 1970 of the local clock.
  constexpr std::int64_t k2025_12_31 = 20453 * std::int64_t{86400};
  constexpr std::int64_t k2026_11_01 = 20758 * std::int64_t{86400};
  const struct {
    const char* label;
    std::string text;
    // The day's start plus the second of the "+" line: 86399 is 23:59:59, 7199 is 01:59:59 and
    // 4201 is 01:10:01.
    std::int64_t time;
    // True when the begin line read later than the record by less than half a day, as 7199 against
    // 3600. A separator or another begin line in between drops the earlier reading, so such a
    // record gets false.
    bool after_clock_went_back;
  } cases[] = {
      // Two nodes at once: the second run's begin line, after midnight,
      // comes between the first run's begin line and its record, which
      // read the clock before midnight.
      {"another run's begin line after midnight",
       begin_lines("23:59:59", "12/31/25") +
           begin_lines("00:00:00", "01/01/26") +
           record_lines("23:59:59", "LATE") + end_line("23:59:59", "12/31/25"),
       k2025_12_31 + 86399, false},
      {"midnight between the record and its end line",
       begin_lines("23:59:58", "12/31/25") + record_lines("23:59:59", "X") +
           end_line("00:00:00", "01/01/26"),
       k2025_12_31 + 86399, false},
      {"the clock put back between the begin line and the record",
       begin_lines("01:59:59", "11/01/26") + record_lines("01:00:00", "X") +
           end_line("01:00:00", "11/01/26"),
       k2026_11_01 + 3600, true},
      {"the clock put back between the record and its end line",
       begin_lines("01:59:58", "11/01/26") + record_lines("01:59:59", "X") +
           end_line("01:00:00", "11/01/26"),
       k2026_11_01 + 7199, false},
      {"a block without a begin line after one that read later",
       begin_lines("01:59:59", "11/01/26") + kSeparator +
           record_lines("01:00:00", "X") + end_line("01:00:00", "11/01/26"),
       k2026_11_01 + 3600, false},
      {"a run after the change",
       begin_lines("01:10:00", "11/01/26") + record_lines("01:10:01", "X") +
           end_line("01:10:01", "11/01/26"),
       k2026_11_01 + 4201, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Parsed parsed = parse_whole(c.text);
    ASSERT_EQ(parsed.calls.size(), 1u);
    EXPECT_EQ(parsed.calls[0].time, c.time);
    EXPECT_EQ(parsed.calls[0].after_clock_went_back, c.after_clock_went_back);
  }
}

TEST(CallLogParser, DatesTwoDigitYearsFrom1980To2079) {
  const struct {
    const char* date;
    // Two digits from 80 on belong to the 1900s and those below to the 2000s, so 80 gives day 3652
    // and 79, the last year of the range, day 40176.
    std::int64_t day;
  } cases[] = {
      {"01/01/80", 3652},  {"12/31/99", 10956}, {"01/01/00", 10957},
      {"02/29/00", 11016}, {"02/29/24", 19782}, {"12/31/79", 40176},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parse_whole(call_block("X", "00:00:07", c.date));
    ASSERT_EQ(parsed.calls.size(), 1u) << c.date;
    // The 7 seconds show that the time of day is added to the day: 3652 * 86400 + 7 is 315532807
    // for the first row.
    EXPECT_EQ(parsed.calls[0].time, c.day * 86400 + 7) << c.date;
  }
  // 2023 had no leap day.
  EXPECT_TRUE(
      parse_whole(call_block("X", "00:00:07", "02/29/23")).calls.empty());
}

TEST(LogRotation, IsTheNumberBeforeAnyGzSuffix) {
  const struct {
    const char* path;
    // 0 stands for a name without a number. Digits count when they are all that follows the file
    // name's last dot, once a .gz in either case is taken off; a number in a directory's name or
    // one with a letter after it does not.
    std::uint32_t rotation;
  } cases[] = {
      {"VORNAKEL.LOG", 0},
      {"C:\\SF\\VORNAKEL.LOG.1", 1},
      {"/srv/log/vornakel.log.12.gz", 12},
      {"VORNAKEL.LOG.3.GZ", 3},
      {"VORNAKEL.LOG.gz", 0},
      {"dir.7/VORNAKEL.LOG", 0},
      {"VORNAKEL.LOG.1a", 0},
      {"VORNAKEL.LOG.", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_rotation(c.path), c.rotation) << c.path;
  }
}

// Gives each test a temporary directory that stands for drive C:, so that logs are opened by DOS
// paths through the program's own FileSystem.
class CallLogFileTest : public ::testing::Test {
 protected:
  CallLogFileTest()
      : env_({{"VORNAKEL_DRIVE_C", tree_.root()}}),
        fs_(env_, platform::host_disk()) {}

  // The calls read from the file at `relative` below drive C:, and the
  // reading's failure text ("" when it succeeded).
  std::pair<std::string, std::string> read(const std::string& relative,
                                           const std::string& bytes) {
    tree_.write(relative, bytes);
    KeptCalls kept;
    CallLogParser parser(kept);
    // Calls found before a failure stay in the sink, so a test can check both halves of the pair.
    const Status status = read_call_log_file(fs_, "c:\\" + relative, parser);
    return {names_of(kept.calls),
            status ? std::string() : status.failure().describe()};
  }

  // Members are set up in the order they are declared: env_ needs the root of tree_, and fs_ is
  // given env_, so this order must stay.
  testing::TempTree tree_;
  testing::MapEnvironment env_;
  platform::FileSystem fs_;
};

TEST_F(CallLogFileTest, ReadsPlainAndGzipLogsOfAnySize) {
  // Enough calls that the text spans many read chunks, compressed or not.
  std::string text;
  std::string expected;
  // Numbered names make a lost, repeated or misplaced call show up in the joined string.
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "CALLER " + std::to_string(i);
    text += call_block(name);
    expected += (expected.empty() ? "" : "|") + name;
  }
  EXPECT_EQ(read("SF/VORNAKEL.LOG", text),
            std::make_pair(expected, std::string()));
  EXPECT_EQ(read("SF/VORNAKEL.LOG.1.gz", gzip(text)),
            std::make_pair(expected, std::string()));
  // Two members one after the other, as `cat a.gz b.gz` makes them, then
  // padding that starts no member.
  const std::string half = text.substr(0, text.size() / 2);
  EXPECT_EQ(
      read("SF/VORNAKEL.LOG.2.gz", gzip(half) + gzip(text.substr(half.size())) +
                                       std::string(512, '\0')),
      std::make_pair(expected, std::string()));
}

TEST_F(CallLogFileTest, DamagedOrCutGzipDataFailsAfterTheCallsBeforeIt) {
  const std::string packed = gzip(call_block("ANNA") + call_block("BERT"));
  // A gzip member ends with 8 bytes of checksum and length. Dropping 6 leaves the compressed data
  // whole, so both calls come out before the end is missed.
  const auto cut = read("SF/CUT.GZ", packed.substr(0, packed.size() - 6));
  EXPECT_EQ(cut.first, "ANNA|BERT");
  EXPECT_NE(cut.second.find("ends inside its compressed data"),
            std::string::npos);
  EXPECT_NE(cut.second.find(tree_.path("SF/CUT.GZ")), std::string::npos);

  std::string damaged = packed;
  // XOR with a value other than zero changes the byte whatever it was. The shortest gzip header
  // has 10 bytes, so without optional fields offsets 12 and 13 lie in the compressed data.
  damaged[12] = static_cast<char>(damaged[12] ^ 0x55);
  damaged[13] = static_cast<char>(damaged[13] ^ 0x55);
  // The calls are not compared here, as how many come out before the damage is noticed is left
  // open.
  EXPECT_NE(read("SF/BAD.GZ", damaged).second.find("compressed data"),
            std::string::npos);

  // Calls the reading function directly, because read() would first create the file.
  const auto missing = [&] {
    KeptCalls kept;
    CallLogParser parser(kept);
    return read_call_log_file(fs_, "C:\\SF\\NONE.LOG", parser);
  }();
  ASSERT_FALSE(missing);
  // The system's error number is kept in the failure, so a caller can tell a missing file from a
  // damaged one.
  EXPECT_EQ(missing.failure().error_number, ENOENT);
}

}  // namespace
}  // namespace vornakel
