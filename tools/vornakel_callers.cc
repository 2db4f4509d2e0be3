// vornakel-callers: the calls that VORNAKEL.LOG recorded, newest first, as
// a table, a bulletin for the BBS, JSON, CSV or a web page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callers/call_log.h"
#include "callers/call_selection.h"
#include "callers/callers_html.h"
#include "callers/callers_report.h"
#include "callers/listed_logs.h"
#include "callers/local_offset.h"
#include "callers/output_file.h"
#include "callers/report_sink.h"
#include "callers/rotated_copies.h"
#include "common/exit_status.h"
#include "common/held_file.h"
#include "common/text.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "usage_answer.h"

namespace vornakel {
namespace {

constexpr const char* kUsageText =
    "usage: vornakel-callers [OPTION...] LOG...\n"
    "       vornakel-callers -h | --help | --version\n"
    "\n"
    "Lists the calls that vornakel recorded in its activity log, newest\n"
    "first across all the logs given: rotated ones (VORNAKEL.LOG.1) and\n"
    "gzip-compressed ones (VORNAKEL.LOG.2.gz) too. LOG is a host path or a\n"
    "DOS path such as C:\\SF\\VORNAKEL.LOG, where drive X: is the folder\n"
    "named by VORNAKEL_DRIVE_X; names are found in any letter case.\n"
    "\n"
    "  --limit N          show at most N calls (default 10, at most 100000)\n"
    "  --node N           only the calls of node N\n"
    "  --since YYYY-MM-DD only calls on that day or later\n"
    "  --until YYYY-MM-DD only calls on that day or earlier\n"
    "  --format FORMAT    text (a table, the default), ansi (a bulletin for\n"
    "                     the BBS: CP437 frame, ANSI colours, CR LF), json,\n"
    "                     csv or html (a web page of the calls, in UTF-8,\n"
    "                     that loads and runs nothing), in any letter case\n"
    "  --title TEXT       the web page's title (default \"Last callers\")\n"
    "  --summary          add the calls per node and per day\n"
    "  --output FILE      write to FILE (replaced in one step) instead of\n"
    "                     standard output\n"
    "  --rotated          each LOG stands for its rotated copies beside it\n"
    "                     too (LOG.1, LOG.2.gz, ... in any letter case), "
    "found\n"
    "                     when they are read, so that a rotation meanwhile\n"
    "                     fails nothing\n"
    "  --verbose          say on standard error what each log held and what\n"
    "                     was passed over\n"
    "  --help, -h         this text, wherever it stands (before a --)\n"
    "  --version          the program's version\n"
    "\n"
    "In CSV a name or city that starts with = + - @, a tab or CR starts\n"
    "with ', so that a spreadsheet keeps it as text and runs no formula.\n"
    "\n"
    "Exit status: 0 done; 1 a log could not be read, FILE not written or\n"
    "standard output not taken whole; 2 wrong usage, or FILE is a LOG.\n";

// A format's writer; every one takes the same.
using Writer = decltype(&write_callers_text);

struct Options {
  bool help = false;
  bool version = false;
  bool summary = false;
  bool verbose = false;
  bool rotated = false;
  Writer format = write_callers_text;
  std::string title{kDefaultHtmlTitle};
  std::size_t limit = 10;
  CallFilter filter;
  std::optional<std::string> output;
  std::vector<std::string> logs;
  std::string error;  // set when the arguments cannot be used
};

// The formats --format takes, by their names.
constexpr std::pair<std::string_view, Writer> kFormats[] = {
    {"text", write_callers_text},
    {"ansi", write_callers_ansi},
    {"json", write_callers_json},
    {"csv", write_callers_csv},
    {"html", write_callers_html}};

// "the formats are text, ansi, ... and html", for a --format not known.
std::string known_formats() {
  std::string text = "the formats are ";
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    if (i > 0) text += i + 1 == std::size(kFormats) ? " and " : ", ";
    text += kFormats[i].first;
  }
  return text;
}

// A whole decimal number from `low` to `high`, or nullopt.
std::optional<std::uint32_t> whole_number(std::string_view text,
                                          std::uint32_t low,
                                          std::uint32_t high) {
  const std::optional<std::uint32_t> value = decimal_digits(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// "YYYY-MM-DD" as days since 1970, or nullopt for anything else.
std::optional<std::int64_t> day_of(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  const auto year = whole_number(text.substr(0, 4), 1, 9999);
  const auto month = whole_number(text.substr(5, 2), 1, 12);
  const auto day = whole_number(text.substr(8, 2), 1, 31);
  if (!year || !month || !day) return std::nullopt;
  return day_number(*year, *month, *day);
}

// Applies the option `name` with its `value`; false when the value is not
// one the option takes.
bool apply_valued(Options& options, std::string_view name,
                  const std::string& value) {
  if (name == "--limit") {
    const auto limit = whole_number(value, 1, CallSelection::kMaxLimit);
    if (limit) options.limit = *limit;
    return limit.has_value();
  }
  if (name == "--node") {
    const auto node = whole_number(value, 0, 65535);
    if (node) options.filter.node = static_cast<std::uint16_t>(*node);
    return node.has_value();
  }
  if (name == "--since" || name == "--until") {
    const auto day = day_of(value);
    (name == "--since" ? options.filter.first_day : options.filter.last_day) =
        day;
    return day.has_value();
  }
  if (name == "--format") {
    // In any letter case: --format ANSI is the bulletin too.
    const auto* known = std::ranges::find_if(kFormats, [&](const auto& entry) {
      return equals_ignoring_ascii_case(value, entry.first);
    });
    if (known != std::end(kFormats)) options.format = known->second;
    return known != std::end(kFormats);
  }
  // --title or --output.
  (name == "--title" ? options.title : options.output.emplace()) = value;
  return !value.empty();
}

Options parse_options(const std::vector<std::string>& arguments) {
  constexpr std::string_view kValued[] = {"--limit", "--node",   "--since",
                                          "--until", "--format", "--output",
                                          "--title"};
  Options options;
  // Help wherever it stands before a "--", whatever else is wrong.
  options.help = tools::asks_for_help(arguments, true);
  if (options.help) return options;
  bool only_logs = false;  // after "--" every argument is a log
  for (std::size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
    const std::string& argument = arguments[i];
    if (only_logs || argument.size() < 2 || argument[0] != '-') {
      options.logs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      only_logs = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--summary") {
      options.summary = true;
    } else if (argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "--rotated") {
      options.rotated = true;
    } else {
      // "--name VALUE" or "--name=VALUE".
      const std::size_t equals = argument.find('=');
      const std::string name = argument.substr(0, equals);
      if (std::ranges::find(kValued, name) == std::end(kValued)) {
        options.error = "unknown option " + name;
      } else if (equals == std::string::npos && i + 1 == arguments.size()) {
        options.error = name + " needs a value";
      } else {
        const std::string value = equals == std::string::npos
                                      ? arguments[++i]
                                      : argument.substr(equals + 1);
        if (!apply_valued(options, name, value)) {
          options.error = "unusable value for " + name;
          options.error.append(": ").append(value);
          if (name == "--format") options.error += "; " + known_formats();
        }
      }
    }
  }
  if (!options.error.empty() || options.version) return options;
  if (options.logs.empty()) {
    options.error = "no LOG given";
  } else if (options.filter.first_day && options.filter.last_day &&
             *options.filter.first_day > *options.filter.last_day) {
    options.error = "--since is after --until";
  }
  return options;
}

// Tells `text` on standard error as the program's own line.
void tell(platform::Console& console, const std::string& text) {
  console.write_err("vornakel-callers: " + text + "\n");
}

// The names of the files `logs` reads, as the output is to be told apart
// from them.
std::vector<std::string> names_of(const std::vector<ListedLog>& logs) {
  std::vector<std::string> names;
  for (const ListedLog& log : logs) {
    if (log.found_at.empty()) names.push_back(log.shown);
    names.insert(names.end(), log.found_at.begin(), log.found_at.end());
  }
  return names;
}

int list_callers(const std::vector<std::string>& arguments,
                 const platform::Environment& env, platform::Console& console) {
  const Options options = parse_options(arguments);
  if (const std::optional<int> answered =
          tools::usage_answer(console, "vornakel-callers", options.error,
                              options.help, options.version, kUsageText)) {
    return *answered;
  }
  platform::FileSystem fs(env, platform::host_disk());
  // The rotated copies are found now, by the program, rather than by the
  // shell's glob before it started.
  const std::vector<ListedLog> logs =
      list_logs(fs, options.logs, options.rotated);
  // The output's turn is taken before the logs are read, so that of two
  // refreshes at once the later one shows the later calls.
  OutputFile output(fs.disk());
  if (options.output) {
    // Told before anything is made: the listing would take a log's place.
    if (Status apart =
            refuse_output_among_logs(fs, *options.output, names_of(logs));
        !apart) {
      tell(console, apart.failure().detail);
      return kToolUsage;
    }
    if (Status opened = output.open(fs, *options.output); !opened) {
      tell(console, *options.output + ": " + opened.failure().reason());
      return kToolFileFailure;
    }
  }
  CallSelection selection(options.filter, options.limit);
  // Counts per log and a summary of every call need every log whole; a
  // listing alone only the newest calls.
  // What --verbose says of each log.
  const LogTold verbose = [&](const ListedLog& log,
                              const CallLogCounts* counts) {
    if (counts == nullptr) {
      tell(console, log.shown +
                        ": passed over: gone, or read under another name "
                        "(rotated meanwhile)");
      return;
    }
    tell(console,
         log.shown + ": " + count_of(counts->calls, "call") + "; passed over " +
             count_of(counts->stopped_runs, "stopped run") + ", " +
             count_of(counts->torn_blocks, "torn block") + ", " +
             count_of(counts->foreign_lines, "foreign or garbled line") + ", " +
             count_of(counts->other_version_blocks, "other-version block") +
             ", " + count_of(counts->ctrl_z_bytes, "Ctrl-Z byte"));
  };
  if (const std::optional<LogReadFailure> failed = read_listed_logs(
          fs, logs,
          options.verbose || options.summary ? LogReading::kWhole
                                             : LogReading::kAsNeeded,
          selection, options.verbose ? verbose : nullptr)) {
    const Failure& why = failed->why;
    // A relative name that is missing says where it was looked for.
    const std::string place = platform::missing_file_place(why, failed->log);
    tell(console, failed->log + ": " +
                      (why.kind == Failure::Kind::kDescribed
                           ? why.host_path + " " + why.detail
                       : is_held_open(why)
                           ? "cannot be read: " + why.host_path + ": " +
                                 held_open(HeldFile::kLog)
                           : "cannot be read: " + why.describe() + place));
    return kToolFileFailure;
  }
  const bool raw_terminal = !options.output && console.is_raw_terminal();
  // The listing goes out in blocks as it is made; the first failure to
  // write the file ends the writing.
  Status written = Done{};
  BlockReportSink out([&](std::string_view block) {
    if (!options.output) {
      console.write_out(block);
    } else if (written) {
      written = output.write(block);
    }
  });
  options.format(selection.newest_first(),
                 options.summary ? &selection.summary() : nullptr,
                 {raw_terminal, utc_offset_of_local_time, options.title}, out);
  out.flush();
  if (!options.output) return kToolDone;
  if (Status committed = written ? output.commit() : written; !committed) {
    tell(console, *options.output + ": " + committed.failure().reason());
    return kToolFileFailure;
  }
  return kToolDone;
}

}  // namespace
}  // namespace vornakel

int main(int argc, char** argv) {
  return vornakel::tools::run_tool(
      argc, argv, "vornakel-callers",
      [](const std::vector<std::string>& arguments,
         const vornakel::platform::Environment& env,
         vornakel::platform::SystemConsole& console) {
        // A listing of many calls goes out as it is made.
        console.stream_output();
        return vornakel::list_callers(arguments, env, console);
      });
}
