// The texts of VORNAKEL.LOG that are read back: the header, the separator,
// the begin and end lines, the result and caller lines, and how a caller's
// bytes are escaped in them. The run writes them and vornakel-callers
// reads them from this one place, so that the two cannot drift apart.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vornakel::log_format {

// The program's name and version as the log and the banner show it.
inline constexpr std::string_view kProgramVersion = "VORNAKEL v1.00";

// The first line of a new log, before its date ("MM/DD/YY"), kHeaderAt and
// its time of day ("HH:MM:SS"); it has no time prefix.
inline constexpr std::string_view kHeaderStart =
    "VORNAKEL Log File Started on ";
inline constexpr std::string_view kHeaderAt = " at ";

// Each run's block starts with a line of this many '-'.
inline constexpr std::size_t kSeparatorLength = 75;
inline constexpr char kSeparatorChar = '-';

// The begin and the end line of a run: after the time of day and a blank,
// these texts and the date.
inline constexpr std::string_view kBeginText = "* Begin VORNAKEL v1.00 on ";
inline constexpr std::string_view kEndText = "* End VORNAKEL v1.00 on ";
// How a begin line of any version of the program starts.
inline constexpr std::string_view kAnyVersionBeginText = "* Begin VORNAKEL v";

static_assert(kBeginText.substr(8, kProgramVersion.size()) == kProgramVersion);
static_assert(kEndText.substr(6, kProgramVersion.size()) == kProgramVersion);
static_assert(kBeginText.substr(0, kAnyVersionBeginText.size()) ==
              kAnyVersionBeginText);

// The record was written; the caller lines follow, then the end line, all
// in one append.
inline constexpr std::string_view kRecordWritten =
    "+ LASTCALL.FD updated successfully";

// The caller lines in the order the run writes them, each up to its value:
// the name and the city escaped (escape_caller_text()), then four numbers
// right-aligned in five columns.
enum CallerLine : std::size_t {
  kUserName,
  kFrom,
  kUserNumber,
  kLevel,
  kSpeed,
  kNode,
  kCallerLineCount
};
inline constexpr std::string_view kCallerLabels[kCallerLineCount] = {
    ">      User Name: ", ">           From: ", ">         User #: ",
    ">          Level: ", ">          Speed: ", ">           Node: ",
};

// A caller's text as the log holds it: each control byte (0x00 to 0x1F,
// 0x7F) as "\xHH" with upper-case hex digits, and a backslash that would
// otherwise read as the start of such an escape ("\x" and two hex digits
// that unescape_caller_text() takes) as "\x5C". Every other byte is itself,
// so an ordinary name or a path such as C:\DOS\ reads as it was typed.
std::string escape_caller_text(std::string_view text);

// The caller's bytes of a text that escape_caller_text() wrote: "\xHH" of a
// control byte or of a backslash stands for that byte; every other byte is
// itself. Fails (nullopt) on a raw control byte, which the log never holds.
std::optional<std::string> unescape_caller_text(std::string_view logged);

}  // namespace vornakel::log_format
