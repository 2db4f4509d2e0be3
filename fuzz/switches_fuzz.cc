// split_pieces with delimiter sets of its own, then the command-line
// switches on arguments of any content.
//
// Input: two bytes giving the sizes (0 to 3) of the first and the later
// delimiter sets, their characters, then the text. The text, cut at NUL
// bytes, is also the argument list for apply_switches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/pieces.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "run/switches.h"

namespace vornakel {
namespace {

bool holds_any(std::string_view text, std::string_view set) {
  return text.find_first_of(set) != std::string_view::npos;
}

// The pieces must be the text's runs of non-delimiters in order, the first
// cut by `first` and the rest by `later`, and every other slot blank.
void check_split(std::string_view text, std::string_view first,
                 std::string_view later) {
  PieceTable table;
  const std::size_t count = split_pieces(text, first, later, table);
  fuzzing::check(count <= PieceTable::kSlots, "count within the table");
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& piece = table.slot(i);
    const std::string_view set = i == 0 ? first : later;
    fuzzing::check(!piece.empty() && !holds_any(piece, set),
                   "a piece is not empty and holds no delimiter of its set");
    // Leading delimiters are skipped, then the piece runs to the next one,
    // which is consumed with it.
    while (pos < text.size() && set.find(text[pos]) != std::string_view::npos) {
      ++pos;
    }
    fuzzing::check(text.substr(pos, piece.size()) == piece,
                   "a piece is the next run of the text");
    pos += piece.size();
    fuzzing::check(pos == text.size() || set.find(text[pos]) != set.npos,
                   "a piece ends at a delimiter or the end");
    if (pos < text.size()) ++pos;
  }
  if (count < PieceTable::kSlots) {
    fuzzing::check(text.substr(pos).find_first_not_of(
                       count == 0 ? first : later) == std::string_view::npos,
                   "no piece left in the text after the last");
  }
  for (std::size_t i = count; i < PieceTable::kSlots; ++i) {
    fuzzing::check(table.slot(i) == std::string(PieceTable::kBlankWidth, ' '),
                   "a slot with no piece is 80 blanks");
  }
}

std::vector<std::string> arguments_of(std::string_view text) {
  std::vector<std::string> arguments;
  for (;;) {
    const std::size_t end = text.find('\0');
    arguments.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return arguments;
    text.remove_prefix(end + 1);
  }
}

void check_switches(const std::vector<std::string>& arguments) {
  const std::int16_t node_before = Switches().node;
  fuzzing::RecordingLog log;
  const Switches state = apply_switches(arguments, "C:\\SF\\SFBBS.INI", log);

  // What the last /N and /C say, and which arguments are reported.
  std::int16_t node = node_before;
  std::string ini_path = state.ini_path;
  bool path_given = false;
  std::vector<std::string> reported;
  for (const std::string& argument : arguments) {
    PieceTable table;
    split_pieces(argument, ":", " ", table);
    if (equals_ignoring_ascii_case(table.slot(0), "/N")) {
      node = parse_decimal16(table.slot(1));
    } else if (equals_ignoring_ascii_case(table.slot(0), "/C")) {
      ini_path = to_upper_ascii_copy(table.slot(1));
      path_given = true;
    } else {
      reported.push_back("! Invalid argument (" +
                         escape_control_bytes(table.slot(0)) + ") - ignored");
    }
  }
  fuzzing::check(state.node == node, "the node of the last /N");
  fuzzing::check(!path_given || state.ini_path == ini_path,
                 "the profile path of the last /C");
  fuzzing::check(log.lines == reported,
                 "one line, with the argument's first piece (its control "
                 "bytes as \\xHH), for each argument that is no switch");
  for (char c : state.ini_path) {
    fuzzing::check(c < 'a' || c > 'z', "the profile path is upper case");
  }
}

}  // namespace
}  // namespace vornakel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vornakel;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto take = [&](std::size_t n) {
    n = std::min(n, input.size());
    const std::string_view part = input.substr(0, n);
    input.remove_prefix(n);
    return part;
  };
  const std::string_view sizes = take(2);
  const std::size_t first_size =
      sizes.size() > 0 ? static_cast<unsigned char>(sizes[0]) % 4u : 1u;
  const std::size_t later_size =
      sizes.size() > 1 ? static_cast<unsigned char>(sizes[1]) % 4u : 1u;
  const std::string_view first = take(first_size);
  const std::string_view later = take(later_size);

  check_split(input, first, later);
  check_split(input, ":", " ");
  check_switches(arguments_of(input));
  return 0;
}
