/*
 * Turns a list of calls, and a summary if there is one, into a plain table, a framed ANSI
 * bulletin, JSON or CSV. Each writer takes the calls in the order given, formats one at a time
 * with the helpers above it and hands the text to the sink, then adds the summary's part when the
 * pointer is not null. Padding and cutting count bytes, which equal columns because the texts are
 * code page 437, one byte a character. Control bytes are replaced before a text is measured, so
 * that the widths hold for what is shown. No state is kept between calls of the writers.
 */
#include "callers/callers_report.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "transfer/last_call_view.h"

namespace vornakel {

namespace {

// Pads on the left and does not cut: a longer text comes back whole and pushes the rest of its
// line to the right.
std::string right(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

// Pads on the right and, like right(), leaves a longer text whole. Text that must stay within a
// column has to be cut first, as fitted() does.
std::string left(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// `text` with its control bytes as \xHH, cut so that it takes at most
// `width` columns (a stand-in is never cut in part) and padded to them.
std::string fitted(std::string_view text, std::size_t width, bool c1_controls) {
  std::string out;
  for (const char c : text) {
    const std::string unit =
        escape_control_bytes(std::string_view(&c, 1), c1_controls);
    // Stops at the first unit that does not fit, even if a later one would. With a width of 5, the
    // bytes A B C 07 D give "ABC" and two blanks: \x07 would need columns 4 to 7, and D is not
    // moved up into its place.
    if (out.size() + unit.size() > width) break;
    out += unit;
  }
  return left(std::move(out), width);
}

// --- The table ------------------------------------------------------------

std::string table_line(const std::string& time, const std::string& node,
                       const std::string& user, const std::string& level,
                       const std::string& speed, const std::string& name,
                       const std::string& city) {
  // The fixed columns and their gaps add up to 77 characters before the city, which comes last
  // because it is neither padded nor cut. A name over 30 characters is kept whole and shifts the
  // city on its own line.
  std::string line = left(time, 19) + ' ' + right(node, 5) + ' ' +
                     right(user, 5) + ' ' + right(level, 5) + ' ' +
                     right(speed, 5) + "  " + left(name, 30) + "  " + city;
  // Without its trailing blanks.
  return line.erase(line.find_last_not_of(' ') + 1) + '\n';
}

// --- The bulletin -----------------------------------------------------------

constexpr std::size_t kInnerWidth = 77;
// The colour sequences take no column on the screen, so they are added outside the padded text and
// are not counted in kInnerWidth.
constexpr std::string_view kFrameColour = "\x1b[1;37;44m";
constexpr std::string_view kHeadingColour = "\x1b[1;33;44m";
constexpr std::string_view kResetColour = "\x1b[0;37;40m";
constexpr std::string_view kClearScreen = "\x1b[2J";

// Adds one line of the frame. `inside` must already be exactly kInnerWidth columns wide, since
// nothing is padded or cut here; append_rule() and append_text() see to the width. Another colour
// applies between the edges alone: it is switched on after the left edge and the frame's colour is
// restored before the right one.
void append_framed(std::string& out, char left_edge, std::string_view inside,
                   char right_edge, std::string_view colour = kFrameColour) {
  out += kFrameColour;
  out += left_edge;
  if (colour != kFrameColour) out += colour;
  out += inside;
  if (colour != kFrameColour) out += kFrameColour;
  out += right_edge;
  // Reset before the line ends, so that the frame's background does not run on past the right
  // edge.
  out += kResetColour;
  out += "\r\n";
}

void append_rule(std::string& out, char left_edge, char fill, char right_edge) {
  append_framed(out, left_edge, std::string(kInnerWidth, fill), right_edge);
}

// Text is padded to the inner width but not cut, so a caller that passes more than 77 columns
// would push the right edge out of line.
void append_text(std::string& out, std::string_view text,
                 std::string_view colour = kFrameColour) {
  append_framed(out, '\xB3', left(std::string(text), kInnerWidth), '\xB3',
                colour);
}

// Labelled counts.
using Counts = std::vector<std::pair<std::string, std::uint64_t>>;

// Counts as entries "LABEL: COUNT" laid out side by side, three blanks
// apart, as many a line as fit within the frame's margins.
void append_packed(std::string& out, const Counts& counts) {
  // The line always keeps its left margin blank, so a size above 1 means that it holds at least
  // one entry.
  std::string line = " ";
  for (const auto& [label, count] : counts) {
    const std::string entry = label + ": " + std::to_string(count);
    // The limit of 76 leaves a blank before the right edge. With entries of 9 characters such as
    // "Node 1: 3", six take 1 + 6 * 9 + 5 * 3 = 70 columns, and a seventh would need 82, so it
    // starts a new line. The first entry of a line is placed without this check.
    if (line.size() > 1 && line.size() + 3 + entry.size() > kInnerWidth - 1) {
      append_text(out, line);
      // Cut back rather than assigned anew, which keeps GCC 12 from a false
      // -Wrestrict warning at -O2.
      line.erase(1);
    }
    if (line.size() > 1) line += "   ";
    line += entry;
  }
  // Writes the last, partly filled line; with no counts at all nothing is written, not even a
  // blank line.
  if (line.size() > 1) append_text(out, line);
}

// "MM/DD/YY" and "HH:MM" of a local clock time, as DOS shows them.
std::string dos_date(std::int64_t time) {
  // Cuts the parts out of the ISO form: "2026-03-14 09:26:53" gives 03, 14 and, from the two
  // digits before the first hyphen, 26, so 03/14/26.
  const std::string iso = format_clock_seconds(time, ' ');
  return iso.substr(5, 2) + '/' + iso.substr(8, 2) + '/' +
         iso.substr(iso.find('-') - 2, 2);
}

std::string short_time(std::int64_t time) {
  // The five characters after the blank are the hours and minutes; the seconds are dropped.
  const std::string iso = format_clock_seconds(time, ' ');
  return iso.substr(iso.find(' ') + 1, 5);
}

// Goes by way of the day's first second. It takes the same argument as format_day(), so that
// day_rows() can be given either one.
std::string dos_day(std::int64_t day) { return dos_date(day * kSecondsPerDay); }

// The days of `summary`, newest first, each with its label as `label`
// gives it and its count, then "earlier" for the days it keeps no more.
Counts day_rows(const CallSummary& summary,
                std::string (*label)(std::int64_t)) {
  Counts rows;
  // The map runs from the oldest day to the newest, so it is walked backwards.
  for (auto day = summary.per_day.rbegin(); day != summary.per_day.rend();
       ++day) {
    rows.emplace_back(label(day->first), day->second);
  }
  // Stands last because these days are older than those listed, and is left out when the count is
  // 0.
  if (summary.calls_on_earlier_days > 0) {
    rows.emplace_back("earlier", summary.calls_on_earlier_days);
  }
  return rows;
}

std::string centred(std::string_view text, std::size_t width) {
  // An odd blank goes to the right: "The last callers" has 16 characters, so in 77 columns it gets
  // 30 blanks before and 31 after. The test keeps the unsigned subtraction from wrapping round
  // when the text is wider than the space.
  const std::size_t before =
      text.size() < width ? (width - text.size()) / 2 : 0;
  return left(std::string(before, ' ') + std::string(text), width);
}

// --- JSON -----------------------------------------------------------------

std::string json_call(const Call& call, const UtcOffsetAt& offset_at) {
  // The keys of vornakel-lastcall --json, then the time with its offset.
  return "{" +
         caller_json_members({call.name, call.city, call.user_number,
                              call.level, call.speed, call.node, call.time}) +
         ",\"time\":\"" + format_clock_seconds(call.time, 'T') +
         utc_offset_text(offset_at(call.time, call.after_clock_went_back)) +
         "\"}";
}

// --- CSV ------------------------------------------------------------------

std::string csv_field(const std::string& text) {
  // A field without a special character goes out bare. One with them is quoted as a whole and its
  // quotes doubled, so A "B", C becomes "A ""B"", C".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// A caller's text as a cell that a spreadsheet keeps as text: one that it
// would take as a formula (= + - @) or whose first byte it would act on (a
// tab, a CR) starts with ', the usual mark of a text cell.
std::string as_text_cell(const std::string& text) {
  // Compares the position with 0, so a sign further on, as in ANN-MARIE, does not count, and an
  // empty text gets no mark. -JIM becomes '-JIM.
  return text.find_first_of("=+-@\t\r") == 0 ? "'" + text : text;
}

// Quoting comes last, after as_text_cell(), so the mark ends up inside the quotes: =1,2 is written
// as "'=1,2".
void append_csv_line(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  out += "\r\n";
}

}  // namespace

std::string utc_offset_text(std::int64_t offset) {
  // Works on the size of the offset alone and adds the sign separately, as division and remainder
  // of a negative number would give negative parts. -12600 has a size of 12600, so 3 hours and 30
  // minutes, and becomes -03:30.
  const std::int64_t magnitude = offset < 0 ? -offset : offset;
  std::string out = format_text("%c%02d:%02d", offset < 0 ? '-' : '+',
                                static_cast<int>(magnitude / 3600 % 100),
                                static_cast<int>(magnitude / 60 % 60));
  if (magnitude % 60 != 0) {
    out += format_text(":%02d", static_cast<int>(magnitude % 60));
  }
  return out;
}

// Formats midnight of that day and keeps the first ten characters, the date: day 20000 gives
// 2024-10-04.
std::string format_day(std::int64_t days) {
  return format_clock_seconds(days * kSecondsPerDay, ' ').substr(0, 10);
}

void write_callers_text(std::span<const Call> calls, const CallSummary* summary,
                        const ReportOptions& options, ReportSink& sink) {
  // The message replaces the heading line as well, but does not end the report: a summary still
  // follows it.
  if (calls.empty()) {
    sink.write("no calls found\n");
  } else {
    sink.write(
        table_line("Time", "Node", "User", "Level", "Speed", "Name", "City"));
    for (const Call& call : calls) {
      sink.write(table_line(
          format_clock_seconds(call.time, ' '), std::to_string(call.node),
          std::to_string(call.user_number), std::to_string(call.level),
          std::to_string(call.speed),
          escape_control_bytes(call.name, options.c1_controls),
          escape_control_bytes(call.city, options.c1_controls)));
    }
  }
  // The summary is built whole and written as one piece; its leading newline sets it apart from
  // the table.
  if (summary == nullptr) return;
  std::string out = "\nSummary: " + count_of(summary->calls, "call");
  // A summary without calls has no first and last time to show, so the period is left out. The
  // bulletin and JSON make the same test.
  if (summary->calls > 0) {
    out += " from " + format_clock_seconds(summary->first_time, ' ') + " to " +
           format_clock_seconds(summary->last_time, ' ');
  }
  out += "\nCalls per node:\n";
  for (const auto& [node, count] : summary->per_node) {
    out += "  " + right(std::to_string(node), 5) + "  " +
           std::to_string(count) + '\n';
  }
  out += "Calls per day:\n";
  for (const auto& [label, count] : day_rows(*summary, format_day)) {
    out += "  " + left(label, 10) + "  " + std::to_string(count) + '\n';
  }
  sink.write(out);
}

void write_callers_ansi(std::span<const Call> calls, const CallSummary* summary,
                        const ReportOptions& options, ReportSink& sink) {
  // The lines are made in `out` and go to the sink a call at a time.
  std::string out;
  // The colours are reset before the screen is cleared, because many terminals fill a cleared
  // screen with the background colour in force.
  out += kResetColour;
  out += kClearScreen;
  append_rule(out, '\xD5', '\xCD', '\xB8');
  append_text(out, centred("The last callers", kInnerWidth), kHeadingColour);
  append_rule(out, '\xC6', '\xCD', '\xB5');
  if (calls.empty()) {
    append_text(out, centred("No calls recorded yet", kInnerWidth));
  } else {
    // The columns and blanks add up to the inner width: 1 + 8 + 1 + 5 + 1 + 5 + 1 + 30 + 1 + 23 +
    // 1 = 77. The lines of the calls below repeat the same widths, so a change to one has to be
    // made in both.
    append_text(out,
                ' ' + left("Date", 8) + ' ' + left("Time", 5) + ' ' +
                    right("Node", 5) + ' ' + left("Name", 30) + ' ' +
                    left("City", 23) + ' ',
                kHeadingColour);
    append_rule(out, '\xC3', '\xC4', '\xB4');
    for (const Call& call : calls) {
      append_text(out, ' ' + dos_date(call.time) + ' ' + short_time(call.time) +
                           ' ' + right(std::to_string(call.node), 5) + ' ' +
                           fitted(call.name, 30, options.c1_controls) + ' ' +
                           fitted(call.city, 23, options.c1_controls) + ' ');
      // The first piece also carries the clearing of the screen, the title and the heading.
      // Emptying `out` afterwards keeps those lines from being sent again with the next call.
      sink.write(out);
      out.clear();
    }
  }
  // The rule closes the list above, whether that holds calls or the line for none, before the
  // totals start.
  if (summary != nullptr) {
    append_rule(out, '\xC3', '\xC4', '\xB4');
    std::string total = ' ' + count_of(summary->calls, "call");
    if (summary->calls > 0) {
      total += " from " + dos_date(summary->first_time) + " to " +
               dos_date(summary->last_time);
    }
    append_text(out, total);
    append_text(out, " Calls per node", kHeadingColour);
    Counts nodes;
    for (const auto& [node, count] : summary->per_node) {
      nodes.emplace_back("Node " + std::to_string(node), count);
    }
    append_packed(out, nodes);
    append_text(out, " Calls per day", kHeadingColour);
    append_packed(out, day_rows(*summary, dos_day));
  }
  append_rule(out, '\xD4', '\xCD', '\xBE');
  // Sends what is left: the summary if any and the bottom edge, or the whole bulletin when there
  // were no calls.
  sink.write(out);
}

void write_callers_json(std::span<const Call> calls, const CallSummary* summary,
                        const ReportOptions& options, ReportSink& sink) {
  // With a summary the array becomes the value of "calls" in an outer object, which the end of the
  // summary's text closes.
  sink.write(summary == nullptr ? "[" : "{\"calls\":[");
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // The separator goes before each object, so no comma is left after the last one. Without calls
    // the array closes directly as [].
    sink.write((i == 0 ? "\n" : ",\n") +
               json_call(calls[i], options.offset_at));
  }
  sink.write(calls.empty() ? "]" : "\n]");
  if (summary == nullptr) {
    sink.write("\n");
    return;
  }
  std::string out =
      ",\n\"summary\":{\"calls\":" + std::to_string(summary->calls);
  if (summary->calls > 0) {
    out += ",\"first\":\"" + format_clock_seconds(summary->first_time, 'T') +
           "\",\"last\":\"" + format_clock_seconds(summary->last_time, 'T') +
           '"';
  }
  // A comma before each object of an array but its first.
  out += ",\"per_node\":[";
  for (const auto& [node, count] : summary->per_node) {
    // The text ends in [ just after an array is opened, and in } after an object, so its last
    // character tells whether a comma is due.
    if (out.back() != '[') out += ',';
    out += "{\"node\":" + std::to_string(node) +
           ",\"calls\":" + std::to_string(count) + '}';
  }
  out += "],\"per_day\":[";
  for (auto day = summary->per_day.rbegin(); day != summary->per_day.rend();
       ++day) {
    if (out.back() != '[') out += ',';
    out += "{\"date\":\"" + format_day(day->first) +
           "\",\"calls\":" + std::to_string(day->second) + '}';
  }
  // Written even when it is 0, unlike the "earlier" row of the other formats, so a script finds
  // the key in each summary. The two braces close the summary and the outer object.
  out += "],\"calls_on_earlier_days\":" +
         std::to_string(summary->calls_on_earlier_days) + "}}\n";
  sink.write(out);
}

void write_callers_csv(std::span<const Call> calls, const CallSummary* summary,
                       const ReportOptions& /*options*/, ReportSink& sink) {
  std::string out;
  // The header line stays in `out` and goes to the sink with the first call, or with the last
  // write when there are no calls.
  append_csv_line(out, {"call_time", "node", "user_number", "security_level",
                        "speed", "name", "city"});
  for (const Call& call : calls) {
    append_csv_line(
        out, {format_clock_seconds(call.time, 'T'), std::to_string(call.node),
              std::to_string(call.user_number), std::to_string(call.level),
              std::to_string(call.speed),
              as_text_cell(escape_control_bytes(call.name)),
              as_text_cell(escape_control_bytes(call.city))});
    sink.write(out);
    out.clear();
  }
  if (summary != nullptr) {
    // An empty line separates the tables, which have different numbers of columns.
    out += "\r\n";
    append_csv_line(out, {"node", "calls"});
    for (const auto& [node, count] : summary->per_node) {
      append_csv_line(out, {std::to_string(node), std::to_string(count)});
    }
    out += "\r\n";
    append_csv_line(out, {"date", "calls"});
    for (const auto& [label, count] : day_rows(*summary, format_day)) {
      append_csv_line(out, {label, std::to_string(count)});
    }
  }
  // Without a summary `out` has just been emptied after the last call, so the sink is then given
  // an empty piece.
  sink.write(out);
}

}  // namespace vornakel
