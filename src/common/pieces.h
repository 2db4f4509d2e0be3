// The piece table: a text cut into pieces by sets of delimiter characters,
// the way the program splits a command-line argument.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

namespace vornakel {

// A new table has every slot reset (see reset()).
class PieceTable {
 public:
  static constexpr std::size_t kSlots = 55;
  static constexpr std::size_t kBlankWidth = 80;

  // Sets every slot to 80 blanks, so a slot that receives no piece reads as
  // 80 spaces.
  void reset() { filled_.reset(); }

  // Requires index < kSlots.
  const std::string& slot(std::size_t index) const;

  // Stores `piece` in the slot. Requires index < kSlots.
  void set(std::size_t index, std::string_view piece);

 private:
  // Only the slots that received a piece hold a text of their own; the
  // others read as one shared blank text, so a reset allocates nothing.
  std::array<std::string, kSlots> pieces_;
  std::bitset<kSlots> filled_;
};

// Cuts `text` into pieces and stores piece i in slot i of `table`; the table
// is not reset first. Leading delimiters are skipped and a run of delimiters
// separates once, so no piece is empty. The first piece ends at a character
// of `first_delimiters`, which is consumed; every later piece is cut with
// `later_delimiters`. A piece is stored whole, whatever its length.
// Returns the number of pieces stored: pieces past the table's last slot are
// dropped, so the result never exceeds PieceTable::kSlots.
std::size_t split_pieces(std::string_view text,
                         std::string_view first_delimiters,
                         std::string_view later_delimiters, PieceTable& table);

}  // namespace vornakel
