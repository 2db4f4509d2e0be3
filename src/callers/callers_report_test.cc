/*
 * Runs each of the four caller report writers (text, ANSI, JSON, CSV) into a sink and compares
 * what comes out, byte for byte where the layout matters. Most tests start from the same two
 * calls, one plain and one full of awkward bytes, count them into a summary, and pass both to a
 * small helper that returns the report as one string. The last two tests look at delivery instead:
 * how the writers cut their output into pieces, and how the block sink joins pieces again.
 * Expected strings hold raw code page 437 bytes, so a changed width or escape shows up here.
 */
#include "callers/callers_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "testing/kept_calls.h"

namespace vornakel {
namespace {

using testing::StringReportSink;

// With no time zone applied: 20526 days of 86400 seconds, and 34013 seconds more, which is
// 09:26:53. The reports print this clock reading unchanged; only JSON's "time" adds an offset to
// it.
constexpr std::int64_t kJaneTime = 1773480413;  // 2026-03-14 09:26:53

std::vector<Call> two_calls() {
  Call jane;
  jane.name = "JANE DOE";
  jane.city = "SPRINGFIELD";
  jane.user_number = 12;
  jane.level = 10;
  jane.speed = 28800;
  jane.node = 1;
  jane.time = kJaneTime;
  Call evil;
  // Nine bytes: an escape sequence that clears the screen, a bell, and 0x82, which is é in code
  // page 437. The writers must show the control bytes as codes yet keep 0x82 as a letter, unless
  // the terminal takes 0x80 to 0x9F as controls.
  evil.name = std::string("EV\x1B[2J\x07L\x82", 9);
  // The comma and the quotes make CSV quote this field and JSON escape it; 0x94 is ö.
  evil.city = "K\x94LN, \"RHEIN\"";
  evil.user_number = 65535;
  evil.level = 255;
  evil.speed = 300;
  evil.node = 12;
  // 90000 seconds earlier, so 08:26:53 on the day before. The summary then has two days to list,
  // and its first call is the second one in the vector.
  evil.time = kJaneTime - 86400 - 3600;
  return {jane, evil};
}

// The summary is counted apart from the list a writer gets, so a test can pass a summary of calls
// that the list does not hold.
CallSummary summary_of(const std::vector<Call>& calls) {
  CallSummary summary;
  for (const Call& call : calls) summary.add(call);
  return summary;
}

// Each report's whole text.
std::string callers_text(std::span<const Call> calls,
                         const CallSummary* summary, bool c1_controls) {
  StringReportSink sink;
  write_callers_text(calls, summary, {.c1_controls = c1_controls}, sink);
  return sink.text;
}
std::string callers_ansi(std::span<const Call> calls,
                         const CallSummary* summary, bool c1_controls) {
  StringReportSink sink;
  write_callers_ansi(calls, summary, {.c1_controls = c1_controls}, sink);
  return sink.text;
}
std::string callers_json(std::span<const Call> calls,
                         const CallSummary* summary,
                         const UtcOffsetAt& offset_at) {
  StringReportSink sink;
  write_callers_json(calls, summary, {.offset_at = offset_at}, sink);
  return sink.text;
}
std::string callers_csv(std::span<const Call> calls,
                        const CallSummary* summary) {
  StringReportSink sink;
  write_callers_csv(calls, summary, {}, sink);
  return sink.text;
}

TEST(CallersText, ATableWithCallerControlBytesShownAsCodes) {
  const std::vector<Call> calls = two_calls();
  const CallSummary summary = summary_of(calls);
  // The awkward name takes 15 columns once its two control bytes are four characters each; 15
  // spaces fill the 30 of the column and two more part it from the city. In the summary, nodes go
  // up by number while days run newest first.
  EXPECT_EQ(
      callers_text(calls, &summary, false),
      "Time                 Node  User Level Speed  Name                      "
      "      City\n"
      "2026-03-14 09:26:53     1    12    10 28800  JANE DOE                  "
      "      SPRINGFIELD\n"
      "2026-03-13 08:26:53    12 65535   255   300  EV\\x1B[2J\\x07L\x82" +
          std::string(15, ' ') + "  K\x94LN, \"RHEIN\"\n" + "\n" +
          "Summary: 2 calls from 2026-03-13 08:26:53 to 2026-03-14 09:26:53\n"
          "Calls per node:\n"
          "      1  1\n"
          "     12  1\n"
          "Calls per day:\n"
          "  2026-03-14  1\n"
          "  2026-03-13  1\n");
  // For a terminal that takes the bytes untranslated, 0x80 to 0x9F too.
  EXPECT_NE(callers_text(calls, nullptr, true).find("EV\\x1B[2J\\x07L\\x82"),
            std::string::npos);
  EXPECT_EQ(callers_text({}, nullptr, false), "no calls found\n");
}

TEST(CallersJson, AnArrayWithTheViewersKeysAndTheTimeWithItsOffset) {
  // A different offset for each call shows that the writer asks for it call by call. The half hour
  // in 19800 seconds checks the minutes of "+05:30".
  const auto offset = [](std::int64_t local, bool) {
    return local == kJaneTime ? -5 * 3600 : 5 * 3600 + 30 * 60;
  };
  EXPECT_EQ(
      callers_json(two_calls(), nullptr, offset),
      "[\n"
      "{\"name\":\"JANE DOE\",\"city\":\"SPRINGFIELD\",\"user_number\":12,"
      "\"security_level\":10,\"speed\":28800,\"node\":1,"
      "\"call_time\":\"2026-03-14T09:26:53\",\"call_time_seconds\":1773480413,"
      "\"time\":\"2026-03-14T09:26:53-05:00\"},\n"
      "{\"name\":\"EV\\u001B[2J\\u0007L\\u00E9\","
      "\"city\":\"K\\u00F6LN, \\\"RHEIN\\\"\",\"user_number\":65535,"
      "\"security_level\":255,\"speed\":300,\"node\":12,"
      "\"call_time\":\"2026-03-13T08:26:53\",\"call_time_seconds\":1773390413,"
      "\"time\":\"2026-03-13T08:26:53+05:30\"}\n"
      "]\n");
  // Without a summary the report is a bare array; with one it becomes an object that holds the
  // array under "calls".
  EXPECT_EQ(callers_json({}, nullptr, offset), "[]\n");
  const CallSummary summary = summary_of(two_calls());
  // The list is empty but the summary counts two calls, so its figures must come from the summary
  // and not from the calls written.
  const std::string with_summary = callers_json({}, &summary, offset);
  EXPECT_EQ(
      with_summary,
      "{\"calls\":[],\n\"summary\":{\"calls\":2,"
      "\"first\":\"2026-03-13T08:26:53\",\"last\":\"2026-03-14T09:26:53\","
      "\"per_node\":[{\"node\":1,\"calls\":1},{\"node\":12,\"calls\":1}],"
      "\"per_day\":[{\"date\":\"2026-03-14\",\"calls\":1},"
      "{\"date\":\"2026-03-13\",\"calls\":1}],"
      "\"calls_on_earlier_days\":0}}\n");
}

TEST(CallersCsv, QuotesAsRfc4180AndEndsLinesInCrLf) {
  CallSummary summary = summary_of(two_calls());
  // Set by hand, since two calls on two days leave it at 0. A count above zero adds the "earlier"
  // row after the days.
  summary.calls_on_earlier_days = 4;
  EXPECT_EQ(callers_csv(two_calls(), &summary),
            "call_time,node,user_number,security_level,speed,name,city\r\n"
            "2026-03-14T09:26:53,1,12,10,28800,JANE DOE,SPRINGFIELD\r\n"
            "2026-03-13T08:26:53,12,65535,255,300,EV\\x1B[2J\\x07L\x82,"
            "\"K\x94LN, \"\"RHEIN\"\"\"\r\n"
            "\r\n"
            "node,calls\r\n1,1\r\n12,1\r\n"
            "\r\n"
            "date,calls\r\n2026-03-14,1\r\n2026-03-13,1\r\nearlier,4\r\n");
}

// A text that starts with =, +, - or @ gets an apostrophe in front, and only then the CSV quoting:
// =1,2 becomes '=1,2 and is quoted for its comma.
TEST(CallersCsv, ACallersTextThatASpreadsheetWouldRunStaysText) {
  // Each name as a caller typed it, and its cell in the CSV.
  const struct {
    std::string name;
    std::string cell;
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"=1+1", "'=1+1"},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"=1,2", "\"'=1,2\""},
      // A control byte never starts a cell: it is shown as \xHH.
      {"\t=1", "\\x09=1"},
      {"\r=1", "\\x0D=1"},
      // Only the first byte counts, and ' itself is text already.
      {"JANE-DOE", "JANE-DOE"},
      {" =1", " =1"},
      {"'=1", "'=1"},
      {"", ""},
  };
  const std::string header =
      "call_time,node,user_number,security_level,speed,name,city\r\n";
  for (const auto& c : cases) {
    std::vector<Call> calls = two_calls();
    calls.resize(1);
    calls[0].name = c.name;
    // Name and city get the same text, so one row checks that both columns are treated alike.
    calls[0].city = c.name;
    // The numbers stay numbers.
    EXPECT_EQ(callers_csv(calls, nullptr),
              header + "2026-03-14T09:26:53,1,12,10,28800," + c.cell + "," +
                  c.cell + "\r\n")
        << c.name;
  }
}

// The bulletin's lines without their line ends, colours and clearing.
std::vector<std::string> visible_lines(std::string text) {
  // Only the bulletin's own four sequences are taken out. Any other escape byte stays in its line,
  // where the check for control bytes finds it.
  for (const std::string sequence :
       {"\x1b[1;37;44m", "\x1b[1;33;44m", "\x1b[0;37;40m", "\x1b[2J"}) {
    for (std::size_t at = text.find(sequence); at != std::string::npos;
         at = text.find(sequence)) {
      text.erase(at, sequence.size());
    }
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos;
       end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // Whatever follows the last CR LF would be lost from the lines, so nothing may be left. The
  // colour codes have to be gone by now, or one after the last line would count as text.
  EXPECT_EQ(start, text.size()) << "the text ends in CR LF";
  return lines;
}

TEST(CallersAnsi, AFramedBulletinOfAtMost79ColumnsInTheBannersColours) {
  std::vector<Call> calls = two_calls();
  calls[0].name = std::string(30, 'N');
  calls[0].city = std::string(40, 'C');
  const CallSummary summary = summary_of(calls);
  const std::string text = callers_ansi(calls, &summary, false);
  // 26 bytes: ten for the first colour, four for the clearing, ten for the frame's colour and two
  // of the frame itself.
  EXPECT_EQ(text.substr(0, 26), "\x1b[0;37;40m\x1b[2J\x1b[1;37;44m\xD5\xCD");
  const std::vector<std::string> lines = visible_lines(text);
  ASSERT_EQ(lines.size(), 14u);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.size(), 79u);
    // No byte of the bulletin's text is a control byte: the escape
    // sequences were all the bulletin's own.
    for (const char c : line) {
      // Where char is signed, 0x82 is negative and would pass for a control byte without the cast.
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
    }
  }
  EXPECT_EQ(lines[0], '\xD5' + std::string(77, '\xCD') + '\xB8');
  EXPECT_EQ(lines[1].substr(0, 34), "\xB3" + std::string(30, ' ') + "The");
  EXPECT_EQ(lines[3],
            "\xB3 Date     Time   Node Name                           City    "
            "                \xB3");
  // Cut to the columns: 30 of the name, 23 of the city.
  EXPECT_EQ(lines[5], "\xB3 03/14/26 09:26     1 " + std::string(30, 'N') +
                          ' ' + std::string(23, 'C') + " \xB3");
  // 15 columns of name and 16 spaces make the column of 30 and its gap; 13 of city and 11 spaces
  // make 23 and the gap before the frame.
  EXPECT_EQ(lines[6], "\xB3 03/13/26 08:26    12 EV\\x1B[2J\\x07L\x82" +
                          std::string(16, ' ') + "K\x94LN, \"RHEIN\"" +
                          std::string(11, ' ') + "\xB3");
  EXPECT_EQ(lines[8].substr(0, 40),
            "\xB3 2 calls from 03/13/26 to 03/14/26     ");
  EXPECT_EQ(lines[10].substr(0, 24), "\xB3 Node 1: 1   Node 12: 1");
  EXPECT_EQ(lines[12].substr(0, 32), "\xB3 03/14/26: 1   03/13/26: 1     ");
  EXPECT_EQ(lines[13], '\xD4' + std::string(77, '\xCD') + '\xBE');

  // Stand-ins are never cut in part, and C1 bytes have them on a raw
  // terminal.
  calls[1].name = std::string(28, 'A') + "\x1B";
  const std::vector<std::string> cut =
      visible_lines(callers_ansi(calls, nullptr, true));
  // The name starts at column 23. After 28 letters two columns are left, too few for the four of
  // \x1B, so the code is dropped whole: two spaces of padding and one gap remain.
  EXPECT_EQ(cut[6].substr(23, 31), std::string(28, 'A') + "   ");
  EXPECT_NE(cut[6].find("K\\x94LN"), std::string::npos);
  const std::vector<std::string> none =
      visible_lines(callers_ansi({}, nullptr, false));
  // No summary and no calls: the message takes the place of the headings at index 3.
  ASSERT_EQ(none.size(), 5u);
  EXPECT_NE(none[3].find("No calls recorded yet"), std::string::npos);
}

TEST(CallersReports, EachIsWrittenAPieceACallAsItIsMade) {
  // A sink that keeps the size of each piece.
  class Pieces final : public ReportSink {
   public:
    void write(std::string_view text) override { sizes.push_back(text.size()); }
    std::vector<std::size_t> sizes;
  };
  std::vector<Call> calls;
  for (std::size_t i = 0; i < 500; ++i) calls.push_back(two_calls()[i % 2]);
  // Counted from two calls, not 500, which keeps the summary's part small against the limit on a
  // piece.
  const CallSummary summary = summary_of(two_calls());
  const auto offset = [](std::int64_t, bool) { return std::int64_t{0}; };
  const struct {
    const char* format;
    std::function<void(ReportSink&)> write;
  } reports[] = {
      {"text",
       [&](ReportSink& s) { write_callers_text(calls, &summary, {}, s); }},
      {"ansi",
       [&](ReportSink& s) { write_callers_ansi(calls, &summary, {}, s); }},
      {"json",
       [&](ReportSink& s) {
         write_callers_json(calls, &summary, {.offset_at = offset}, s);
       }},
      {"csv",
       [&](ReportSink& s) { write_callers_csv(calls, &summary, {}, s); }},
  };
  for (const auto& report : reports) {
    SCOPED_TRACE(report.format);
    Pieces pieces;
    report.write(pieces);
    // At least one write for each call; a writer that gathered the whole report first would fail
    // here.
    EXPECT_GE(pieces.sizes.size(), calls.size());
    // No piece holds more than a call's line or the summary's part.
    EXPECT_LT(*std::max_element(pieces.sizes.begin(), pieces.sizes.end()),
              2000u);
  }
}

TEST(BlockReportSink, PassesTheTextOnInBlocks) {
  std::vector<std::string> blocks;
  // The view owns no bytes, so each block is copied into a string to be measured later.
  BlockReportSink sink(
      [&](std::string_view block) { blocks.emplace_back(block); });
  const std::string line(100, 'x');
  for (int i = 0; i < 1500; ++i) sink.write(line);
  // Nothing goes on before a block is full.
  ASSERT_EQ(blocks.size(), 2u);
  // A block goes on together with the write that filled it, never split, so it may run past
  // kBlockBytes by less than one line of 100 bytes: here by 64.
  EXPECT_EQ(blocks[0].size(), BlockReportSink::kBlockBytes + 64);
  sink.flush();
  // The second flush finds nothing held back and must not pass on an empty block, so the count is
  // three and not four.
  sink.flush();
  ASSERT_EQ(blocks.size(), 3u);
  std::size_t total = 0;
  for (const std::string& block : blocks) total += block.size();
  // 1500 lines of 100 bytes: none lost or repeated between blocks.
  EXPECT_EQ(total, 150000u);
}

}  // namespace
}  // namespace vornakel
