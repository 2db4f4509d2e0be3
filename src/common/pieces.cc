/*
 * Cuts a text into the slots of a table, where one bit per slot tells a stored piece from the
 * shared blank text.
 */
#include "common/pieces.h"

#include <algorithm>

namespace vornakel {

const std::string& PieceTable::slot(std::size_t index) const {
  static const std::string blank(kBlankWidth, ' ');
  return filled_.test(index) ? pieces_.at(index) : blank;
}

void PieceTable::set(std::size_t index, std::string_view piece) {
  pieces_.at(index).assign(piece);
  filled_.set(index);
}

std::size_t split_pieces(std::string_view text,
                         std::string_view first_delimiters,
                         std::string_view later_delimiters, PieceTable& table) {
  std::size_t count = 0;
  std::string_view delimiters = first_delimiters;
  std::size_t pos = text.find_first_not_of(delimiters);
  while (pos != std::string_view::npos) {
    const std::size_t end =
        std::min(text.find_first_of(delimiters, pos), text.size());
    if (count < PieceTable::kSlots) {
      table.set(count, text.substr(pos, end - pos));
      ++count;
    }
    // The delimiter that ended the piece is consumed, as one character.
    delimiters = later_delimiters;
    // When a piece runs to the end of the text, end + 1 lies past it; the search then finds
    // nothing and the loop ends.
    pos = text.find_first_not_of(delimiters, end + 1);
  }
  return count;
}

}  // namespace vornakel
