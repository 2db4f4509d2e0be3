#include "run/switches.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "common/pieces.h"
#include "common/text.h"

namespace vornakel {

namespace {

enum class SwitchKind { kNode, kProfile, kOther };

// What an argument whose first piece is `name` sets, as the run reads it.
SwitchKind switch_kind(std::string_view name) {
  if (equals_ignoring_ascii_case(name, "/N")) return SwitchKind::kNode;
  if (equals_ignoring_ascii_case(name, "/C")) return SwitchKind::kProfile;
  return SwitchKind::kOther;
}

// An argument cut as the run cuts it.
struct ArgumentPieces {
  std::string name;   // the first piece: up to the first ':'
  std::string value;  // the second piece: up to a blank; empty when none
};

ArgumentPieces pieces_of(std::string_view argument) {
  PieceTable pieces;
  const std::size_t count = split_pieces(argument, ":", " ", pieces);
  return {pieces.slot(0), count > 1 ? pieces.slot(1) : std::string()};
}

}  // namespace

Switches apply_switches(const std::vector<std::string>& arguments,
                        Switches start, LogSink& log) {
  Switches chosen = std::move(start);
  PieceTable pieces;
  for (const std::string& argument : arguments) {
    pieces.reset();
    const std::size_t count = split_pieces(argument, ":", " ", pieces);
    const std::string& name = pieces.slot(0);
    const std::string& value = pieces.slot(1);
    const SwitchKind kind = switch_kind(name);
    if (kind == SwitchKind::kNode) {
      chosen.node = parse_decimal16(value);
      chosen.node_given = true;
    } else if (kind == SwitchKind::kProfile) {
      chosen.ini_path = to_upper_ascii_copy(value);
      chosen.ini_given = value;
      // The value ends at a blank; what follows is told, not used.
      chosen.cut_profile.clear();
      for (std::size_t i = 2; i < count; ++i) {
        if (i > 2) chosen.cut_profile.push_back(' ');
        chosen.cut_profile += pieces.slot(i);
      }
    } else {
      // An argument may come from anywhere a script takes it from; like a
      // caller's name it never reaches the log with its control bytes.
      log.log_line("! Invalid argument (%s) - ignored",
                   escape_control_bytes(name).c_str());
      chosen.ignored.push_back(name);
    }
  }
  return chosen;
}

namespace {

// What a slip of spelling likely meant.
enum class Meant { kNode, kProfile, kHelp };

struct SlipSpelling {
  std::string_view spelling;  // compared ignoring letter case
  Meant meant;
};

// The slips of a sysop used to other systems: the DOS switches themselves
// (with a value apart or after '='), the Unix spellings, and the help
// words that are not vornakel's (/?, --help and -h are).
constexpr SlipSpelling kSwitchSlips[] = {
    {"/N", Meant::kNode},           {"-N", Meant::kNode},
    {"--node", Meant::kNode},       {"/C", Meant::kProfile},
    {"-C", Meant::kProfile},        {"--config", Meant::kProfile},
    {"--profile", Meant::kProfile}, {"/H", Meant::kHelp},
    {"/HELP", Meant::kHelp},        {"-?", Meant::kHelp},
    {"-HELP", Meant::kHelp},        {"--?", Meant::kHelp},
};

std::optional<Meant> slip_meaning(std::string_view name) {
  for (const SlipSpelling& slip : kSwitchSlips) {
    if (equals_ignoring_ascii_case(name, slip.spelling)) return slip.meant;
  }
  return std::nullopt;
}

// True when `argument` is a switch of its own, vornakel's or a slip's, so
// it is not the value of the switch before it.
bool is_switch(std::string_view argument) {
  if (switch_kind(pieces_of(argument).name) != SwitchKind::kOther) {
    return true;
  }
  const std::size_t end = argument.find_first_of(":= ");
  return slip_meaning(argument.substr(0, end)).has_value() ||
         (!argument.empty() && argument.front() == '-');
}

// True when `argument` can be the value of a switch meaning `meant` given
// apart from it: a number for the node, a name for the profile.
bool is_value_for(Meant meant, std::string_view argument) {
  if (meant == Meant::kNode) return starts_with_number(argument);
  return !argument.empty() && !is_switch(argument);
}

// The word for a switch's value in its usage, for a slip that gave none.
std::string placeholder(Meant meant) {
  return meant == Meant::kNode ? "node" : "path";
}

std::string dos_spelling(Meant meant, std::string_view value) {
  return (meant == Meant::kNode ? "/N:" : "/C:") + std::string(value);
}

}  // namespace

bool starts_with_number(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

std::vector<std::string> argument_warnings(
    const std::vector<std::string>& arguments) {
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const std::string shown = escape_control_bytes(argument);
    const ArgumentPieces pieces = pieces_of(argument);
    // Another system's switch ends its name at ':', '=' or a blank (one
    // quoted argument "-n 2").
    const std::size_t separator = argument.find_first_of(":= ");
    const std::optional<Meant> meant =
        slip_meaning(std::string_view(argument).substr(0, separator));
    const SwitchKind kind = switch_kind(pieces.name);
    if (kind != SwitchKind::kOther) {
      // Taken by the run; told only when its value stands apart, or when a
      // node is no number.
      const Meant taken =
          kind == SwitchKind::kNode ? Meant::kNode : Meant::kProfile;
      if (pieces.value.empty() && i + 1 < arguments.size() &&
          is_value_for(taken, arguments[i + 1])) {
        const std::string value = escape_control_bytes(arguments[i + 1]);
        std::string warning = "arguments ";
        warning.append(shown).append(" ").append(value).append(": ");
        warning.append(shown).append(" without a value ");
        warning.append(taken == Meant::kNode ? "selects node 0"
                                             : "names no profile");
        warning.append(", and ").append(value);
        warning.append(" is ignored: did you mean ");
        warning.append(dos_spelling(taken, value)).append("?");
        warnings.push_back(std::move(warning));
        ++i;
      } else if (kind == SwitchKind::kNode && !pieces.value.empty() &&
                 !starts_with_number(pieces.value)) {
        warnings.push_back(shown + ": \"" + escape_control_bytes(pieces.value) +
                           "\" is not a node number, so node 0 is used: "
                           "give the node in digits (/N:1 for node 1)");
      }
      continue;
    }
    if (!meant) {
      warnings.push_back("argument " + escape_control_bytes(pieces.name) +
                         " ignored: vornakel takes /N:node and /C:path");
      continue;
    }
    if (*meant == Meant::kHelp) {
      warnings.push_back("argument " + shown +
                         " ignored: help is /? or --help");
    } else if (separator != std::string::npos) {
      std::string_view value = std::string_view(argument).substr(separator);
      value.remove_prefix(
          std::min(value.find_first_not_of(":= "), value.size()));
      warnings.push_back(
          "argument " + shown + " ignored: did you mean " +
          dos_spelling(*meant, value.empty() ? placeholder(*meant)
                                             : escape_control_bytes(value)) +
          "?");
    } else if (i + 1 < arguments.size() &&
               is_value_for(*meant, arguments[i + 1])) {
      const std::string value = escape_control_bytes(arguments[i + 1]);
      std::string warning = "arguments ";
      warning.append(shown).append(" ").append(value);
      warning.append(" ignored: did you mean ");
      warning.append(dos_spelling(*meant, value)).append("?");
      warnings.push_back(std::move(warning));
      ++i;
    } else {
      warnings.push_back("argument " + shown + " ignored: did you mean " +
                         dos_spelling(*meant, placeholder(*meant)) + "?");
    }
  }
  return warnings;
}

}  // namespace vornakel
