// The words for a file that another program has open and shares with no one
// (on Windows, a sharing or lock violation: EBUSY), naming the program that
// likely holds it, so that the sysop is sent to that program rather than to
// permissions.
#pragma once

#include <errno.h>

#include <string>
#include <string_view>

#include "common/result.h"

namespace vornakel {

// The system's files, by the program that keeps each open while it runs
// (likely_holder() names them in this order).
enum class HeldFile {
  kLog,       // VORNAKEL.LOG: a viewer
  kProfile,   // SFBBS.INI: an editor, or the BBS
  kDoorFile,  // SFDOORS.DAT: the BBS
  kLastCall,  // LASTCALL.FD: the mailer
  kBulletin,  // a bulletin of vornakel-callers: the BBS, showing it
};

// The program that likely holds `file`, as a question in parentheses after
// a blank: " (the mailer still running?)".
inline std::string likely_holder(HeldFile file) {
  constexpr std::string_view kHolders[] = {
      "a log viewer?",          "an editor, or the BBS?",
      "the BBS still running?", "the mailer still running?",
      "the BBS, showing it?",
  };
  return " (" + std::string(kHolders[static_cast<int>(file)]) + ')';
}

// True when `failure` is that of a file another program holds open.
inline bool is_held_open(const Failure& failure) {
  return failure.kind != Failure::Kind::kUnmappedDrive &&
         failure.error_number == EBUSY;
}

// "another program has it open (the mailer still running?)".
inline std::string held_open(HeldFile file) {
  return "another program has it open" + likely_holder(file);
}

// The reason of `failure`. For a file another program holds open: the
// words that say so (held_open()) in place of the system's, or where the
// failure has words of its own, those and the program that likely holds
// it.
inline std::string reason_of(const Failure& failure, HeldFile file) {
  if (!is_held_open(failure)) return failure.reason();
  if (failure.kind != Failure::Kind::kDescribed) return held_open(file);
  return failure.detail + likely_holder(file);
}

}  // namespace vornakel
