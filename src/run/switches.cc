#include "run/switches.h"

#include "common/pieces.h"
#include "common/text.h"

namespace vornakel {

Switches apply_switches(const std::vector<std::string>& arguments,
                        Switches start, LogSink& log) {
  Switches chosen = std::move(start);
  PieceTable pieces;
  for (const std::string& argument : arguments) {
    pieces.reset();
    split_pieces(argument, ":", " ", pieces);
    const std::string& name = pieces.slot(0);
    const std::string& value = pieces.slot(1);
    if (equals_ignoring_ascii_case(name, "/N")) {
      chosen.node = parse_decimal16(value);
    } else if (equals_ignoring_ascii_case(name, "/C")) {
      chosen.ini_path = to_upper_ascii_copy(value);
      chosen.ini_given = value;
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

}  // namespace vornakel
