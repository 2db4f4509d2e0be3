#include "run/switches.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "common/pieces.h"
#include "common/text.h"

namespace vornakel {

namespace {

// What a switch, or a slip of its spelling, is likely meant to do.
enum class Meant { kNode, kProfile, kHelp };

// What an argument whose first piece is `name` sets, as the run reads it;
// nullopt when the run ignores it.
std::optional<Meant> taken_switch(std::string_view name) {
  if (equals_ignoring_ascii_case(name, "/N")) return Meant::kNode;
  if (equals_ignoring_ascii_case(name, "/C")) return Meant::kProfile;
  return std::nullopt;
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

// The slips of a sysop used to other systems, spelled in any letter case:
// the DOS switches themselves (with a value apart or after '='), the Unix
// spellings, and the help words that are not vornakel's (/?, --help and -h
// are).
constexpr std::pair<std::string_view, Meant> kSwitchSlips[] = {
    {"/N", Meant::kNode},           {"-N", Meant::kNode},
    {"--node", Meant::kNode},       {"/C", Meant::kProfile},
    {"-C", Meant::kProfile},        {"--config", Meant::kProfile},
    {"--profile", Meant::kProfile}, {"/H", Meant::kHelp},
    {"/HELP", Meant::kHelp},        {"-?", Meant::kHelp},
    {"-HELP", Meant::kHelp},        {"--?", Meant::kHelp},
};

std::optional<Meant> slip_meaning(std::string_view name) {
  for (const auto& [spelling, meant] : kSwitchSlips) {
    if (equals_ignoring_ascii_case(name, spelling)) return meant;
  }
  return std::nullopt;
}

// True when `argument` can be the value of a switch meaning `meant` given
// apart from it: a number for the node; for the profile a name that is no
// switch of its own, vornakel's or a slip's.
bool is_value_for(Meant meant, std::string_view argument) {
  if (meant == Meant::kNode) return starts_with_number(argument);
  if (argument.empty() || argument.front() == '-' ||
      taken_switch(pieces_of(argument).name)) {
    return false;
  }
  return !slip_meaning(argument.substr(0, argument.find_first_of(":= ")));
}

std::string dos_spelling(Meant meant, std::string_view value) {
  return (meant == Meant::kNode ? "/N:" : "/C:") + std::string(value);
}

}  // namespace

Switches apply_switches(const std::vector<std::string>& arguments,
                        std::string default_ini, LogSink& log) {
  Switches chosen;
  chosen.ini_path = std::move(default_ini);
  PieceTable pieces;
  for (const std::string& argument : arguments) {
    pieces.reset();
    const std::size_t count = split_pieces(argument, ":", " ", pieces);
    const std::string& name = pieces.slot(0);
    const std::string& value = pieces.slot(1);
    const std::optional<Meant> taken = taken_switch(name);
    if (taken == Meant::kNode) {
      chosen.node = parse_decimal16(value);
      chosen.node_given = true;
    } else if (taken == Meant::kProfile) {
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
    }
  }
  return chosen;
}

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
    // The next argument, when it can be the value of a switch meaning
    // `meant` given apart from it: it is then taken, and its text returned.
    auto take_value_apart = [&](Meant meant) -> std::optional<std::string> {
      if (i + 1 == arguments.size() || !is_value_for(meant, arguments[i + 1])) {
        return std::nullopt;
      }
      return escape_control_bytes(arguments[++i]);
    };
    if (const std::optional<Meant> taken = taken_switch(pieces.name)) {
      // Taken by the run; told only when its value stands apart, or when a
      // node is no number.
      if (const std::optional<std::string> value =
              pieces.value.empty() ? take_value_apart(*taken) : std::nullopt) {
        std::string warning = "arguments " + shown + " " + *value + ": ";
        warning +=
            shown + " without a value " +
            (*taken == Meant::kNode ? "selects node 0" : "names no profile") +
            ", and " + *value + " is ignored: did you mean " +
            dos_spelling(*taken, *value) + "?";
        warnings.push_back(std::move(warning));
      } else if (*taken == Meant::kNode && !pieces.value.empty() &&
                 !starts_with_number(pieces.value)) {
        warnings.push_back(shown + ": \"" + escape_control_bytes(pieces.value) +
                           "\" is not a node number, so node 0 is used: "
                           "give the node in digits (/N:1 for node 1)");
      }
      continue;
    }
    // Another system's switch ends its name at ':', '=' or a blank (one
    // quoted argument "-n 2").
    const std::size_t separator = argument.find_first_of(":= ");
    const std::optional<Meant> meant =
        slip_meaning(std::string_view(argument).substr(0, separator));
    if (!meant) {
      warnings.push_back("argument " + escape_control_bytes(pieces.name) +
                         " ignored: vornakel takes /N:node and /C:path");
    } else if (*meant == Meant::kHelp) {
      warnings.push_back("argument " + shown +
                         " ignored: help is /? or --help");
    } else if (const std::optional<std::string> value =
                   separator == std::string::npos ? take_value_apart(*meant)
                                                  : std::nullopt) {
      warnings.push_back("arguments " + shown + " " + *value +
                         " ignored: did you mean " +
                         dos_spelling(*meant, *value) + "?");
    } else {
      // The value after the separator, if any, or else the word for one.
      std::string_view given = std::string_view(argument).substr(
          std::min(separator, argument.size()));
      given.remove_prefix(
          std::min(given.find_first_not_of(":= "), given.size()));
      warnings.push_back(
          "argument " + shown + " ignored: did you mean " +
          dos_spelling(*meant, given.empty()
                                   ? (*meant == Meant::kNode ? "node" : "path")
                                   : escape_control_bytes(given)) +
          "?");
    }
  }
  return warnings;
}

}  // namespace vornakel
