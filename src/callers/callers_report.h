// The calls of a selection shown four ways: a table for a terminal, a
// bulletin for the BBS to show its callers (ANSI colours and a code page
// 437 frame), JSON and CSV for scripts. Each is written to a sink as it is
// made, a piece for each call (the summary's part in one), so that no
// report of many calls is ever held whole; the calls are taken newest
// first, as given, and never copied.
//
// A caller's name and city never drive a screen: a control byte of theirs
// (0x00 to 0x1F, 0x7F) is shown as the four characters \xHH in the table,
// the bulletin and CSV, and as a \u escape in JSON. The only escape
// sequences in a bulletin are its own colours and the clearing of the
// screen.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "callers/call_log.h"
#include "callers/call_selection.h"
#include "callers/report_sink.h"

namespace vornakel {

// The seconds east of UTC in force at a local clock time, for the "time"
// key of JSON. `after_clock_went_back` chooses the later of the two offsets
// of a time that the clock showed twice.
using UtcOffsetAt = std::function<std::int64_t(std::int64_t local_seconds,
                                               bool after_clock_went_back)>;

// A report's settings, one for every format's writer; each format takes
// those it needs.
struct ReportOptions {
  // For a terminal that takes bytes untranslated: the bytes 0x80 to 0x9F of
  // a caller's texts shown as \xHH too, in the table and the bulletin.
  bool c1_controls = false;
  UtcOffsetAt offset_at = nullptr;  // for JSON and the web page
  std::string_view title = {};  // the web page's, as given on the command line
};

// "YYYY-MM-DD" of days since 1970.
std::string format_day(std::int64_t days);

// The table, one call a line, newest first, each line ending in "\n":
// time, node, user number, level, speed, name and city, under a heading
// line; "no calls found" when there are none. Texts keep their code page
// 437 bytes (the console shows them in UTF-8 on a UTF-8 terminal). With
// `summary`, the calls per node and per day follow.
void write_callers_text(std::span<const Call> calls, const CallSummary* summary,
                        const ReportOptions& options, ReportSink& sink);

// The bulletin: the screen cleared, then a frame of at most 79 columns in
// the banner's colours holding one line per call (date, time, node, name,
// city, cut to their columns), every line ending in CR LF. Texts are code
// page 437 as callers see them. With `summary`, a part with the calls per
// node and per day follows inside the frame.
void write_callers_ansi(std::span<const Call> calls, const CallSummary* summary,
                        const ReportOptions& options, ReportSink& sink);

// An offset east of UTC in seconds as the JSON's "time" ends: "-05:00",
// "+05:45", with ":SS" when there are seconds.
std::string utc_offset_text(std::int64_t offset);

// A JSON array of one object a call, each on a line of its own, the text
// ending in "\n". Keys: those of vornakel-lastcall --json (name, city,
// user_number, security_level, speed, node, call_time, call_time_seconds)
// and time, the call time in ISO 8601 with its UTC offset
// ("2026-03-14T09:26:53-05:00", the offset from `options.offset_at`). The
// text is plain ASCII. With `summary` the text is one object instead:
// {"calls": the array, "summary": {calls, first, last, per_node [{node,
// calls}], per_day [{date, calls}], calls_on_earlier_days}}.
void write_callers_json(std::span<const Call> calls, const CallSummary* summary,
                        const ReportOptions& options, ReportSink& sink);

// CSV as RFC 4180 has it: a header line, then one line a call, every line
// ending in CR LF; a field that holds a comma, a double quote, CR or LF is
// quoted, its quotes doubled. Columns: call_time, node, user_number,
// security_level, speed, name, city; texts keep their code page 437 bytes,
// and a name or city that starts with = + - @, a tab or CR starts with ' so
// that a spreadsheet keeps it as text.
// With `summary`, two more tables follow, each after an empty line:
// "node,calls" and "date,calls" (the date "earlier" for the calls of days
// the summary no longer keeps).
void write_callers_csv(std::span<const Call> calls, const CallSummary* summary,
                       const ReportOptions& options, ReportSink& sink);

}  // namespace vornakel
