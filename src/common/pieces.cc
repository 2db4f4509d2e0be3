#include "common/pieces.h"

namespace vornakel {

const std::string& PieceTable::slot(std::size_t index) const {
  static const std::string blank(kBlankWidth, ' ');
  return filled_.test(index) ? pieces_.at(index) : blank;
}

void PieceTable::set(std::size_t index, std::string_view piece) {
  pieces_.at(index).assign(piece);
  filled_.set(index);
}

namespace {

bool is_delimiter(char c, std::string_view delimiters) {
  return delimiters.find(c) != std::string_view::npos;
}

}  // namespace

std::size_t split_pieces(std::string_view text,
                         std::string_view first_delimiters,
                         std::string_view later_delimiters, PieceTable& table) {
  std::size_t count = 0;
  std::size_t pos = 0;
  std::string_view delimiters = first_delimiters;
  while (pos < text.size()) {
    while (pos < text.size() && is_delimiter(text[pos], delimiters)) ++pos;
    if (pos == text.size()) break;
    std::size_t end = pos;
    while (end < text.size() && !is_delimiter(text[end], delimiters)) ++end;
    if (count < PieceTable::kSlots) {
      table.set(count, text.substr(pos, end - pos));
      ++count;
    }
    // The delimiter that ended the piece is consumed, as one character.
    pos = end < text.size() ? end + 1 : end;
    delimiters = later_delimiters;
  }
  return count;
}

}  // namespace vornakel
