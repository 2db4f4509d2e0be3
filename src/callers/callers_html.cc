/*
 * Builds one self-contained HTML page of calls: a head, a table row for each call and a tail with
 * an optional summary. The pieces have to be written in that order, since the head leaves the
 * table open and the tail closes it. Names, cities and the title have their control bytes escaped,
 * are brought to UTF-8 and lose their markup characters last, before they are joined into the
 * page. The functions share nothing but constants, so the pieces can also be produced one by one.
 */
#include "callers/callers_html.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/cp437.h"
#include "transfer/last_call_view.h"

namespace vornakel {

namespace {

// No script and no fetch of any kind; only the page's own <style>.
// base-uri and form-action are not covered by default-src.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; "
    "form-action 'none'";

// The colours of the bulletin's frame: white on blue, headings in yellow.
constexpr std::string_view kStyle =
    "html{background:#0b1a4a;color:#f2f2f2;color-scheme:dark;"
    "font:16px/1.4 system-ui,sans-serif}\n"
    "body{margin:0 auto;max-width:64em;padding:1em}\n"
    "h1,h2,h3{color:#ffd75f;font-weight:bold}\n"
    "h1{font-size:1.6em;margin:0 0 .6em}\n"
    "h2{font-size:1.3em;margin:1.4em 0 .4em}\n"
    "h3{font-size:1.1em;margin:1em 0 .3em}\n"
    ".wide{overflow-x:auto}\n"
    "table{border-collapse:collapse;width:100%}\n"
    "th,td{padding:.3em .6em;border-bottom:1px solid #2f4a9a;"
    "text-align:left;vertical-align:top}\n"
    "th{color:#ffd75f;border-bottom:2px solid #ffd75f;white-space:nowrap}\n"
    "td:nth-child(-n+5){white-space:nowrap;"
    "font-variant-numeric:tabular-nums}\n"
    "th:nth-child(n+2):nth-child(-n+5),td:nth-child(n+2):nth-child(-n+5)"
    "{text-align:right}\n"
    "td:nth-child(n+6){overflow-wrap:anywhere;min-width:9em}\n"
    "tbody tr:nth-child(even){background:#13245e}\n"
    ".chart{list-style:none;margin:0;padding:0}\n"
    ".chart li{display:grid;grid-template-columns:8em minmax(4em,1fr) 7em;"
    "gap:.6em;align-items:center;padding:.1em 0}\n"
    ".chart svg{display:block;width:100%;height:1em}\n"
    ".chart rect{fill:#ffb000}\n"
    ".count{font-variant-numeric:tabular-nums}\n";

// The bars' length in the units of their viewBox.
constexpr std::uint64_t kBarScale = 1000;

// The markup characters, and the character reference of each.
constexpr std::string_view kMarkup = "<>&\"'";
// In the order of kMarkup: escaped() uses a character's position there as the index here, so both
// must change together.
constexpr std::string_view kReferences[] = {"&lt;", "&gt;", "&amp;", "&quot;",
                                            "&#39;"};

// `text` with its markup characters as character references.
std::string escaped(std::string_view text) {
  std::string out;
  // One pass over the input, so the & of a reference just added is not escaped again: "<&" becomes
  // "&lt;&amp;".
  for (const char c : text) {
    const std::size_t markup = kMarkup.find(c);
    out += markup == std::string_view::npos ? std::string_view(&c, 1)
                                            : kReferences[markup];
  }
  return out;
}

// A chart's bars: each one's label and count.
using Bars = std::vector<std::pair<std::string, std::uint64_t>>;

// A chart of one bar a line: its label, the bar (as long as its count is
// against the largest) and the count in words. The bar is a picture only;
// the label and the count are the text that screen readers and text
// browsers show.
void append_chart(std::string& out, std::string_view id,
                  std::string_view heading, const Bars& bars) {
  if (bars.empty()) return;
  // At least 1, so that counts of zero do not divide by zero below.
  const std::uint64_t largest = std::max<std::uint64_t>(
      1, std::ranges::max(bars, {}, &Bars::value_type::second).second);
  const std::string id_text(id);
  // `id` and `heading` go in as they are, so they must be free of markup; `id` must also be unique
  // in the page, as the list takes its name from it. Only the labels are escaped.
  out += "<h3 id=\"" + id_text + "\">" + std::string(heading) +
         "</h3>\n<ul class=\"chart\" aria-labelledby=\"" + id_text + "\">\n";
  for (const auto& [label, count] : bars) {
    // Whole units of kBarScale, and at least 1 so that a small count still shows: beside a largest
    // count of 4000, 1000 gives 250, while 3 gives 0 and is raised to 1.
    const std::uint64_t length =
        std::max<std::uint64_t>(1, count * kBarScale / largest);
    // The viewBox is as wide as kBarScale and must change with it. Without an aspect ratio to
    // keep, the bar stretches to the width of its column.
    out += "<li><span class=\"label\">" + escaped(label) +
           "</span> <svg viewBox=\"0 0 1000 10\" preserveAspectRatio=\"none\" "
           "aria-hidden=\"true\" focusable=\"false\"><rect width=\"" +
           std::to_string(length) +
           "\" height=\"10\"/></svg> <span class=\"count\">" +
           count_of(count, "call") + "</span></li>\n";
  }
  out += "</ul>\n";
}

void append_summary(std::string& out, const CallSummary& summary) {
  out +=
      "<section aria-labelledby=\"summary\">\n<h2 "
      "id=\"summary\">Summary</h2>\n<p>";
  out += count_of(summary.calls, "call");
  // Without calls the two times are still 0 and would show as a day in 1970.
  if (summary.calls > 0) {
    out += " from " + format_clock_seconds(summary.first_time, ' ') + " to " +
           format_clock_seconds(summary.last_time, ' ');
  }
  out += "</p>\n";
  Bars bars;
  for (const auto& [node, count] : summary.per_node) {
    bars.emplace_back("Node " + std::to_string(node), count);
  }
  append_chart(out, "per-node", "Calls per node", bars);
  bars.clear();
  // The map runs from the oldest day up, so it is walked backwards to list the newest first.
  for (auto day = summary.per_day.rbegin(); day != summary.per_day.rend();
       ++day) {
    bars.emplace_back(format_day(day->first), day->second);
  }
  append_chart(out, "per-day", "Calls per day", bars);
  // Calls of days dropped from per_day; with them the day counts add up to the total above.
  if (summary.calls_on_earlier_days > 0) {
    out +=
        "<p>Earlier days: " + count_of(summary.calls_on_earlier_days, "call") +
        "</p>\n";
  }
  out += "</section>\n";
}

}  // namespace

// Markup is escaped last, so that it also covers whatever the two steps before it put out.
std::string caller_html_text(std::string_view bytes) {
  return escaped(platform::cp437_to_utf8(escape_control_bytes(bytes)));
}

std::string title_html_text(std::string_view title) {
  // The title is judged as a whole: one sequence that is not UTF-8 makes all of it be read as code
  // page 437.
  const std::string shown = escape_control_bytes(title);
  return escaped(is_utf8(shown) ? shown : platform::cp437_to_utf8(shown));
}

std::string callers_html_head(std::string_view title) {
  const std::string shown_title = title_html_text(title);
  // The policy stands before the style element because a policy in a meta element does not govern
  // what precedes it. The column headings must keep the order of the cells in callers_html_row(),
  // and kStyle also picks columns by their number.
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
         std::string(kContentSecurityPolicy) +
         "\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, "
         "initial-scale=1\">\n"
         "<title>" +
         shown_title + "</title>\n<style>\n" + std::string(kStyle) +
         "</style>\n"
         "</head>\n"
         "<body>\n"
         "<h1>" +
         shown_title +
         "</h1>\n"
         "<div class=\"wide\">\n"
         "<table>\n"
         "<thead>\n"
         "<tr><th scope=\"col\">Time</th><th scope=\"col\">Node</th>"
         "<th scope=\"col\">User</th><th scope=\"col\">Level</th>"
         "<th scope=\"col\">Speed</th><th scope=\"col\">Name</th>"
         "<th scope=\"col\">City</th></tr>\n"
         "</thead>\n"
         "<tbody>\n";
}

std::string callers_html_row(const Call& call, const UtcOffsetAt& offset_at) {
  // The flag tells apart the two passes of a clock time that occurs twice when the clock goes
  // back, so each can get its own offset. The 'T' makes the text fit the datetime attribute as
  // well as the cell.
  const std::string time =
      format_clock_seconds(call.time, 'T') +
      utc_offset_text(offset_at(call.time, call.after_clock_went_back));
  std::string out =
      "<tr><td><time datetime=\"" + time + "\">" + time + "</time></td>";
  // Name and city are the only cells holding a caller's text; the others are plain numbers and
  // need no escaping.
  for (const std::string& cell :
       {std::to_string(call.node), std::to_string(call.user_number),
        std::to_string(call.level), std::to_string(call.speed),
        caller_html_text(call.name), caller_html_text(call.city)}) {
    out += "<td>" + cell + "</td>";
  }
  out += "</tr>\n";
  return out;
}

std::string callers_html_tail(std::size_t rows, const CallSummary* summary) {
  std::string out = "</tbody>\n</table>\n</div>\n";
  // `rows` counts the calls in the table, which a limit can make fewer than the summary's total.
  if (rows == 0) out += "<p>No calls found.</p>\n";
  if (summary != nullptr) append_summary(out, *summary);
  out += "</body>\n</html>\n";
  return out;
}

void write_callers_html(std::span<const Call> calls, const CallSummary* summary,
                        const ReportOptions& options, ReportSink& sink) {
  sink.write(callers_html_head(options.title));
  // Each row is handed to the sink before the next is built, so the page is never held in memory
  // as a whole.
  for (const Call& call : calls) {
    sink.write(callers_html_row(call, options.offset_at));
  }
  sink.write(callers_html_tail(calls.size(), summary));
}

}  // namespace vornakel
