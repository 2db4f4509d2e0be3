#include "run/switches.h"

#include "common/pieces.h"
#include "common/text.h"

namespace vornakel {

void apply_switches(const std::vector<std::string>& arguments, RunState& state,
                    LogSink& log) {
  PieceTable pieces;
  for (const std::string& argument : arguments) {
    pieces.reset();
    split_pieces(argument, ":", " ", pieces);
    const std::string& name = pieces.slot(0);
    const std::string& value = pieces.slot(1);
    if (equals_ignoring_ascii_case(name, "/N")) {
      state.node = parse_decimal16(value);
    } else if (equals_ignoring_ascii_case(name, "/C")) {
      state.ini_path = to_upper_ascii_copy(value);
    } else {
      log.log_line("! Invalid argument (%s) - ignored", name.c_str());
    }
  }
}

}  // namespace vornakel
