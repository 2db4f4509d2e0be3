/*
 * Pins the HTML page's escaping and layout by comparing the generated text with literals, mostly
 * byte for byte. The first two tests feed tables of input to the escaping functions for callers'
 * bytes and for titles. The others share two_calls() and fixed_offset(), so the expected rows, the
 * page and the summary all come from the same two calls and do not depend on the machine's time
 * zone. The page test also checks that write_callers_html() yields the head, the rows and the tail
 * joined in that order, so a change of markup has to be made in these literals too.
 */
#include "callers/callers_html.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/kept_calls.h"

namespace vornakel {
namespace {

using testing::StringReportSink;

// two_calls() dates its first call with this and its second relative to it, and fixed_offset()
// compares against it, so a new value changes the expected dates throughout.
constexpr std::int64_t kJaneTime = 1773480413;  // 2026-03-14 09:26:53

// Stands in for a time zone lookup with three results that tell the cases apart: +01:00 when the
// flag is set, whatever the time, -05:00 for kJaneTime and +05:30 for other times. The half hour
// shows that minutes reach the page, and the negative value that the sign does.
std::int64_t fixed_offset(std::int64_t local, bool after_clock_went_back) {
  if (after_clock_went_back) return 3600;
  return local == kJaneTime ? -5 * 3600 : 5 * 3600 + 30 * 60;
}

// Counts matches that do not overlap, since each search resumes after the whole of the last match.
// `part` must not be empty: an empty one would match at the same place again and the loop would
// not end.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The case with a zero byte gives its length, 11, because a string built from the bare literal
// would stop at that byte. The case that already holds &lt; expects &amp;lt;, which proves that a
// reference typed by a caller is shown as typed and not taken as markup.
TEST(CallerHtmlText, CallersBytesAreTextNeverMarkup) {
  const struct {
    std::string bytes;
    std::string html;
  } cases[] = {
      {"JANE DOE", "JANE DOE"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
      {"' onfocus='x", "&#39; onfocus=&#39;x"},
      {"<!-- A", "&lt;!-- A"},
      {"&lt;b&gt; & co", "&amp;lt;b&amp;gt; &amp; co"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      // Control bytes as the other formats show them, so no raw one is left.
      {std::string("EV\x1B[2J\x07L\x00!\x7F", 11),
       "EV\\x1B[2J\\x07L\\x00!\\x7F"},
      // Code page 437 letters, the C1 range among them, in UTF-8.
      {"JOS\x82 K\x94LN \x9B\xCD\xFF",
       "JOS\xC3\xA9 K\xC3\xB6LN \xC2\xA2\xE2\x95\x90\xC2\xA0"},
      {"\xAE<\xAF", "\xC2\xAB&lt;\xC2\xBB"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Names the input in a failure's message, as all the cases share one expectation.
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(caller_html_text(c.bytes), c.html);
  }
}

// A title that fails as UTF-8 is read byte by byte as code page 437. The overlong form C0 AF
// therefore becomes two characters, a box corner and a closing guillemet, and not the slash that a
// lax decoder would make of it.
TEST(TitleHtmlText, Utf8StaysOtherBytesAreCodePage437) {
  const struct {
    std::string title;
    std::string html;
  } cases[] = {
      {"Last callers", "Last callers"},
      {"Caf\xC3\xA9 \xE2\x95\x90 \xF0\x9F\x93\x9E",
       "Caf\xC3\xA9 \xE2\x95\x90 \xF0\x9F\x93\x9E"},
      {"</title><script>x</script>",
       "&lt;/title&gt;&lt;script&gt;x&lt;/script&gt;"},
      {"A\x1B[5m\"'&", "A\\x1B[5m&quot;&#39;&amp;"},
      // Not UTF-8: a lone code page 437 letter, an overlong form, a
      // surrogate, a sequence cut short.
      {"Caf\x82", "Caf\xC3\xA9"},
      {"\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},
      {"\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87"},
      {"\xE2\x95", "\xCE\x93\xC3\xB2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(title_html_text(c.title), c.html);
  }
}

// Gives the calls newest first, as the writers expect them. The first is plain; the second has
// markup in its name, a code page 437 letter and an escape sequence in its city, and large numbers
// in its other fields.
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
  evil.name = "<img src=x onerror=alert(1)>";
  evil.city = std::string("K\x94LN\x1B[2J", 8);
  evil.user_number = 65535;
  evil.level = 255;
  evil.speed = 300;
  evil.node = 12;
  // One day and one hour earlier, 2026-03-13 08:26:53, so the two calls fall on different days and
  // this one gets the +05:30 offset.
  evil.time = kJaneTime - 86400 - 3600;
  return {jane, evil};
}

TEST(CallersHtml, ARowACallWithTheTimeAsTheJsonHasIt) {
  const std::vector<Call> calls = two_calls();
  EXPECT_EQ(callers_html_row(calls[0], fixed_offset),
            "<tr><td><time datetime=\"2026-03-14T09:26:53-05:00\">"
            "2026-03-14T09:26:53-05:00</time></td><td>1</td><td>12</td>"
            "<td>10</td><td>28800</td><td>JANE DOE</td><td>SPRINGFIELD</td>"
            "</tr>\n");
  // The city has both kinds of conversion in one text: byte 94 becomes a two-byte UTF-8 letter,
  // while the escape byte becomes the four characters \x1B.
  EXPECT_EQ(callers_html_row(calls[1], fixed_offset),
            "<tr><td><time datetime=\"2026-03-13T08:26:53+05:30\">"
            "2026-03-13T08:26:53+05:30</time></td><td>12</td><td>65535</td>"
            "<td>255</td><td>300</td>"
            "<td>&lt;img src=x onerror=alert(1)&gt;</td>"
            "<td>K\xC3\xB6LN\\x1B[2J</td></tr>\n");
  // The same clock time with the flag set must reach `offset_at` as such and give +01:00. The >
  // and < around the expected text match the element's content, not the datetime attribute, which
  // stands in quotes.
  Call repeated = calls[0];
  repeated.after_clock_went_back = true;
  EXPECT_NE(callers_html_row(repeated, fixed_offset)
                .find(">2026-03-14T09:26:53+01:00<"),
            std::string::npos);
}

// The apostrophe and angle brackets in the title must come out escaped in both places that show
// it, the title element and the heading.
TEST(CallersHtml, APageThatLoadsAndRunsNothing) {
  const std::string head = callers_html_head("Vornakel's <BBS>");
  EXPECT_TRUE(
      head.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta"));
  EXPECT_NE(head.find("<meta charset=\"utf-8\">\n"), std::string::npos);
  EXPECT_NE(head.find("<meta http-equiv=\"Content-Security-Policy\" "
                      "content=\"default-src 'none'; style-src "
                      "'unsafe-inline'; base-uri 'none'; form-action "
                      "'none'\">\n"),
            std::string::npos);
  EXPECT_NE(head.find("<meta name=\"viewport\" content=\"width=device-width, "
                      "initial-scale=1\">\n"),
            std::string::npos);
  EXPECT_NE(head.find("<title>Vornakel&#39;s &lt;BBS&gt;</title>\n"),
            std::string::npos);
  EXPECT_NE(head.find("<h1>Vornakel&#39;s &lt;BBS&gt;</h1>\n"),
            std::string::npos);
  // The head stops inside an open tbody, so that rows can follow directly and the tail can close
  // it.
  EXPECT_TRUE(head.ends_with(
      "<thead>\n"
      "<tr><th scope=\"col\">Time</th><th scope=\"col\">Node</th>"
      "<th scope=\"col\">User</th><th scope=\"col\">Level</th>"
      "<th scope=\"col\">Speed</th><th scope=\"col\">Name</th>"
      "<th scope=\"col\">City</th></tr>\n"
      "</thead>\n"
      "<tbody>\n"));
  // Nothing to fetch and nothing to run: the one "<style>" is inline, and
  // no URL is named.
  for (const std::string word : {"<script", "<link", "src=", "href=", "url(",
                                 "@import", "http:", "https:", " on"}) {
    // The last word, " on", is there to catch event handler attributes such as onload. It matches
    // plain text as well, so a title or style holding a word that starts with "on" would fail
    // here.
    EXPECT_EQ(head.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(occurrences(head, "<style>"), 1u);

  // The sink gathers the pieces into one string. Without a summary the tail is just the closing
  // tags, and the line for an empty page is left out because there are rows.
  StringReportSink page;
  write_callers_html(two_calls(), nullptr,
                     {.offset_at = fixed_offset, .title = kDefaultHtmlTitle},
                     page);
  EXPECT_EQ(page.text, callers_html_head(kDefaultHtmlTitle) +
                           callers_html_row(two_calls()[0], fixed_offset) +
                           callers_html_row(two_calls()[1], fixed_offset) +
                           "</tbody>\n</table>\n</div>\n</body>\n</html>\n");
  EXPECT_EQ(callers_html_tail(0, nullptr),
            "</tbody>\n</table>\n</div>\n<p>No calls found.</p>\n"
            "</body>\n</html>\n");
}

// Three calls on node 1 and one on node 12 make bars of 1000 and 1000 * 1 / 3 = 333, scaled to the
// largest count of the chart. The newer call is added first, yet the period still runs from the
// earlier time to the later.
TEST(CallersHtml, ASummaryAsBarsWithTheirNumbersAsText) {
  CallSummary summary;
  std::vector<Call> calls = two_calls();
  for (int i = 0; i < 3; ++i) summary.add(calls[0]);
  summary.add(calls[1]);
  // Set by hand, as two calls a day apart would not push any day out of the summary. The expected
  // total stays at 4 calls, with these 7 on a line of their own.
  summary.calls_on_earlier_days = 7;
  const std::string tail = callers_html_tail(2, &summary);
  const std::string bar =
      "</span> <svg viewBox=\"0 0 1000 10\" preserveAspectRatio=\"none\" "
      "aria-hidden=\"true\" focusable=\"false\"><rect width=\"";
  EXPECT_EQ(
      tail,
      "</tbody>\n</table>\n</div>\n"
      "<section aria-labelledby=\"summary\">\n<h2 id=\"summary\">Summary</h2>\n"
      "<p>4 calls from 2026-03-13 08:26:53 to 2026-03-14 09:26:53</p>\n"
      "<h3 id=\"per-node\">Calls per node</h3>\n"
      "<ul class=\"chart\" aria-labelledby=\"per-node\">\n"
      "<li><span class=\"label\">Node 1" +
          bar +
          "1000\" height=\"10\"/></svg> <span class=\"count\">3 calls</span>"
          "</li>\n"
          "<li><span class=\"label\">Node 12" +
          bar +
          "333\" height=\"10\"/></svg> <span class=\"count\">1 call</span>"
          "</li>\n"
          "</ul>\n"
          "<h3 id=\"per-day\">Calls per day</h3>\n"
          "<ul class=\"chart\" aria-labelledby=\"per-day\">\n"
          "<li><span class=\"label\">2026-03-14" +
          bar +
          "1000\" height=\"10\"/></svg> <span class=\"count\">3 calls</span>"
          "</li>\n"
          "<li><span class=\"label\">2026-03-13" +
          bar +
          "333\" height=\"10\"/></svg> <span class=\"count\">1 call</span>"
          "</li>\n"
          "</ul>\n"
          "<p>Earlier days: 7 calls</p>\n"
          "</section>\n"
          "</body>\n</html>\n");

  // A day of one call beside one of a million still has a bar to see.
  CallSummary lopsided;
  // The fields are filled directly instead of adding a million calls. Scaled in whole numbers, 1 *
  // 1000 / 1000000 would be 0, so the expected width of 1 shows that a nonzero count keeps a
  // minimum bar.
  lopsided.calls = 1000001;
  lopsided.per_day = {{20000, 1000000}, {20001, 1}};
  const std::string chart = callers_html_tail(0, &lopsided);
  EXPECT_EQ(occurrences(chart, "<rect "), 2u);
  // The closing quote after the 1 keeps this from matching the bar of width 1000.
  EXPECT_NE(chart.find("<rect width=\"1\" "), std::string::npos);
  EXPECT_NE(chart.find("<rect width=\"1000\" "), std::string::npos);
}

}  // namespace
}  // namespace vornakel
