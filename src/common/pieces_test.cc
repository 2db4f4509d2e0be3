/*
 * Checks how a text is cut into table slots and what the slots read as before, between and after
 * cuts. The cases cover the change of delimiters after the first piece, runs of delimiters, pieces
 * longer than a blank slot and more pieces than there are slots.
 */
#include "common/pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornakel {
namespace {

const std::string kBlank(80, ' ');

struct SplitCase {
  std::string text;
  std::vector<std::string> pieces;
};

TEST(SplitPieces, SwitchArgumentsCutAtFirstColonThenAtBlanks) {
  // In "/N::5" the first colon is consumed and the blank takes over as delimiter, so the second
  // colon opens the piece ":5".
  const SplitCase cases[] = {
      {"/N:3", {"/N", "3"}},
      {"/C:C:\\SF\\ALT.INI", {"/C", "C:\\SF\\ALT.INI"}},
      {"/N:3:4", {"/N", "3:4"}},
      {"/N", {"/N"}},
      {"/N:", {"/N"}},
      {"::/N:5", {"/N", "5"}},
      {"/N::5", {"/N", ":5"}},
      {"/C:C:\\MY DIR\\A.INI", {"/C", "C:\\MY", "DIR\\A.INI"}},
      {"/C:  A   B ", {"/C", "A", "B"}},
      {"", {}},
      {":::", {}},
  };
  for (const SplitCase& c : cases) {
    PieceTable table;
    const std::size_t count = split_pieces(c.text, ":", " ", table);
    // A wrong count ends the test here, because the loop below uses it to index c.pieces.
    ASSERT_EQ(count, c.pieces.size()) << c.text;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(table.slot(i), c.pieces[i]) << c.text << " piece " << i;
    }
    // A slot that received no piece reads as 80 blanks.
    EXPECT_EQ(table.slot(count), kBlank) << c.text;
  }
}

TEST(SplitPieces, LinesSplitAtAnyRunOfLineBreaks) {
  PieceTable table;
  // The run \r\n\r\n separates 12 from JANE once. Blanks are no delimiters here, so the two before
  // \r are a piece.
  const std::size_t count =
      split_pieces("\r\n12\r\n\r\nJANE\n  \rX", "\r\n", "\r\n", table);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(table.slot(0), "12");
  EXPECT_EQ(table.slot(1), "JANE");
  EXPECT_EQ(table.slot(2), "  ");
  EXPECT_EQ(table.slot(3), "X");
}

TEST(SplitPieces, LongPiecesStayWholeAndExtraPiecesAreDropped) {
  PieceTable table;
  const std::string long_value(300, 'A');
  ASSERT_EQ(split_pieces("/C:" + long_value, ":", " ", table), 2u);
  EXPECT_EQ(table.slot(1), long_value);

  std::string many;
  // Seventy pieces, "0" to "69", meet 55 slots: the last one stored is "54", and "55" to "69" are
  // dropped.
  for (int i = 0; i < 70; ++i) many += std::to_string(i) + " ";
  table.reset();
  EXPECT_EQ(split_pieces(many, " ", " ", table), PieceTable::kSlots);
  EXPECT_EQ(table.slot(PieceTable::kSlots - 1), "54");
}

TEST(PieceTable, ResetRestoresBlankSlots) {
  PieceTable table;
  split_pieces("A B C", " ", " ", table);
  // Without a reset, a shorter text leaves the later pieces as they were.
  split_pieces("X", " ", " ", table);
  EXPECT_EQ(table.slot(0), "X");
  EXPECT_EQ(table.slot(1), "B");
  EXPECT_EQ(table.slot(2), "C");
  table.reset();
  for (std::size_t i = 0; i < PieceTable::kSlots; ++i) {
    EXPECT_EQ(table.slot(i), kBlank);
  }
  // A slot filled after a reset holds its new piece; the others stay blank.
  split_pieces("Y", " ", " ", table);
  EXPECT_EQ(table.slot(0), "Y");
  EXPECT_EQ(table.slot(1), kBlank);
}

}  // namespace
}  // namespace vornakel
