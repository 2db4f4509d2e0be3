// The calls of a selection as a web page: one self-contained HTML5
// document in UTF-8 for the BBS's web site, with a table of the calls and,
// for a summary, the calls per node and per day as bar charts.
//
// The page loads nothing and runs nothing: its style is inline, and its
// Content-Security-Policy forbids scripts and every fetch, so it can be
// served from any folder as it is. A caller's name and city are text,
// never markup: code page 437 letters become their Unicode characters, a
// control byte is shown as the four characters \xHH (as in the other
// formats), and <, >, &, " and ' are written as character references.
//
// The page is made in pieces, so that it is written out as it is made:
// callers_html_head(), one callers_html_row() a call, then
// callers_html_tail(); write_callers_html() writes them to a sink.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "callers/call_log.h"
#include "callers/call_selection.h"
#include "callers/callers_report.h"
#include "callers/report_sink.h"

namespace vornakel {

// The title a page has unless another is given.
inline constexpr std::string_view kDefaultHtmlTitle = "Last callers";

// `bytes` of a caller (code page 437) as HTML text in UTF-8: control bytes
// as \xHH, then the letters as Unicode characters, then <, >, &, " and '
// as &lt; &gt; &amp; &quot; &#39;. Safe in element content and in a quoted
// attribute value alike.
std::string caller_html_text(std::string_view bytes);

// A title given on the command line as HTML text: taken as UTF-8 when it is
// valid UTF-8, as code page 437 bytes otherwise (a DOS batch file's text);
// control bytes as \xHH and markup characters escaped as caller_html_text()
// does.
std::string title_html_text(std::string_view title);

// The page up to its first call: the document's head (lang, charset,
// Content-Security-Policy, viewport, title, inline style), the title as a
// heading, and the table's header row (time, node, user, level, speed,
// name, city). `title` is as given on the command line (title_html_text).
std::string callers_html_head(std::string_view title);

// One call as a table row: its time in ISO 8601 with its UTC offset as the
// JSON's "time" has it (`offset_at` as for callers_json()), then node, user
// number, level, speed, name and city. Ends in "\n".
std::string callers_html_row(const Call& call, const UtcOffsetAt& offset_at);

// The rest of the page after `rows` rows: the table's end, a line that no
// calls were recorded when `rows` is 0, and with `summary` its totals and
// the calls per node and per day, each as a chart of one bar each (inline
// SVG) with its label and count as text beside the bar, for screen
// readers and text browsers. The page's last line ends in "\n".
std::string callers_html_tail(std::size_t rows, const CallSummary* summary);

// The whole page to `sink`: the head with `options.title`, a row for each
// call (newest first, as given) with `options.offset_at`, and the tail, each
// as a piece of its own.
void write_callers_html(std::span<const Call> calls, const CallSummary* summary,
                        const ReportOptions& options, ReportSink& sink);

}  // namespace vornakel
