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
    const std::size_t count = split_pieces(argument, ":", " ", pieces);
    const std::string& name = pieces.slot(0);
    const std::string& value = pieces.slot(1);
    if (equals_ignoring_ascii_case(name, "/N")) {
      chosen.node = parse_decimal16(value);
      chosen.node_given = true;
    } else if (equals_ignoring_ascii_case(name, "/C")) {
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

}  // namespace vornakel
