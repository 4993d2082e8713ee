// Catalogue look-ups and the piece records after start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/run_state.h"
#include "pieces/fairy_slot.h"
#include "pieces/fp_catalog.h"
#include "pieces/piece.h"

using namespace tovu;

// Puts each test on the same footing. The piece tables are globals that tests alter, so SetUp
// brings back the start-up state before each one. Nothing is undone afterwards: what a test
// defines lasts until the next reset.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    run_state = RS_SOLVE;
    reset_piece_state();
  }
};

// Several spellings lead to one row: 包, 砲, 炮 and PA all give 70. Unknown letters, blanks and the ・
// of an empty square must give FP_NOT_FOUND, not some default row.
TEST_F(Catalogue, FindByName) {
  struct {
    const char* name;
    int id;
  } cases[] = {
      {"包", 70}, {"砲", 70}, {"炮", 70}, {"PA", 70}, {"VA", 71}, {"LE", 72}, {"玉", 8}, {"GY", 8},
      {"王", 8}, {"OU", 8}, {"歩", 1}, {"FU", 1}, {"KN", 25}, {"騎", 25}, {"駱", 26}, {"CR", 42},
      {"Ｅ", 54}, {"等", 55}, {"鷲", 57}, {"鷹", 105}, {"マ", 74}, {"参", 23}, {"伍", 32}, {"F8", 177},
      {"P9", 187}, {"CX3", 153}, {"CSS", 90}, {"SS", 90}, {"象", 91}, {"・", FP_NOT_FOUND},
      {"  ", FP_NOT_FOUND}, {"PD", FP_NOT_FOUND}, {"RK", FP_NOT_FOUND}, {"PT", FP_NOT_FOUND},
      {"", FP_NOT_FOUND}, {"XYZ", FP_NOT_FOUND},
  };
  for (const auto& c : cases) EXPECT_EQ(find_fp_by_name(c.name), c.id) << c.name;
}

// Slot F1 owns row 170 and here carries the letters KN, the same as the built-in Knight in row 25.
// The look-up must still return 25, so a slot built on KN cannot hide the row it came from.
TEST_F(Catalogue, KnightLettersOfASlotDoNotHideTheKnight) {
  ASSERT_EQ(define_fairy_piece("F1=KN", "F1=KN", 1), 0);
  EXPECT_STREQ(fp_table[170].names[1], "KN");
  EXPECT_EQ(find_fp_by_name("KN"), 25);
}

TEST_F(Catalogue, RowsAndVectors) {
  // every static defender list is the negation of the attacker list
  for (int id = 1; id < FP_END; ++id) {
    const fp_type& r = fp_table[id];
    if (!r.hi_leaps) continue;
    for (auto [hi, yo] : {std::pair{r.hi_leaps, r.yo_leaps}, std::pair{r.hi_rides, r.yo_rides}}) {
      int n = vector_count(hi);
      // Equal lengths are asserted first because the search below indexes yo with a bound taken
      // from hi.
      ASSERT_EQ(n, vector_count(yo)) << id;
      for (int i = 0; i < n; ++i) {
        // Order is free: the opposite vector may stand anywhere in the defender list, but its
        // limit must be carried over unchanged. An attacker step (0,-1) needs (0,1) on the other
        // side.
        bool found = false;
        for (int j = 0; j < n; ++j) {
          found = found || (yo[j].dfile == -hi[i].dfile && yo[j].drank == -hi[i].drank && yo[j].limit == hi[i].limit);
        }
        EXPECT_TRUE(found) << id;
      }
    }
  }
  EXPECT_EQ(fp_table[1].yo_leaps[0].drank, 1);
  EXPECT_EQ(fp_table[3].yo_leaps[0].dfile, 1);
  EXPECT_EQ(fp_table[3].yo_leaps[0].drank, 2);
  EXPECT_EQ(fp_table[3].yo_leaps[1].dfile, -1);
  // the Knight circle is one list
  EXPECT_EQ(fp_table[25].hi_leaps, fp_table[41].hi_rides);
  // Addresses are compared here, not contents, so an edit to the shared list changes each of these
  // rows.
  EXPECT_EQ(fp_table[25].hi_leaps, fp_table[44].hi_rides);
  EXPECT_EQ(fp_table[25].hi_leaps, fp_table[48].hi_leaps);
  EXPECT_EQ(fp_table[25].hi_leaps[0].limit, 8);
  EXPECT_EQ(vector_count(fp_table[47].hi_leaps), 16);
  EXPECT_EQ(vector_count(fp_table[90].hi_leaps), 24);
  EXPECT_EQ(vector_count(fp_table[32].hi_leaps), 12);
  EXPECT_EQ(fp_table[136].hi_rides[1].limit, 2);
  EXPECT_EQ(fp_table[136].hi_rides[0].limit, 0);
  EXPECT_EQ(fp_table[73].hi_leaps[0].limit, 2);
  EXPECT_EQ(fp_table[1].attr, 0x49050000u);
  EXPECT_EQ(fp_table[137].attr, 0x49030000u);
  EXPECT_EQ(fp_table[104].move_type, MT_LION | MT_RIDE);
  EXPECT_EQ(fp_table[150].base, 150);
  // A slot row that is not defined yet has base -1.
  EXPECT_EQ(fp_table[170].base, -1);
  EXPECT_EQ(fp_table[1].promoted, 9);
  EXPECT_EQ(fp_table[15].count, 81);
  // Ids left empty between the rows in use. Code that walks the table by id meets them and finds a
  // null name.
  for (int id : {19, 38, 39, 49, 65, 69, 76, 79, 87, 89, 126, 129, 139, 146, 149, 155, 159, 169}) {
    EXPECT_EQ(fp_table[id].attr, 0u) << id;
    EXPECT_EQ(fp_table[id].name, nullptr) << id;
  }
  EXPECT_STREQ(fp_display[70].face, "包");
  EXPECT_STREQ(fp_display[102].hi_cell, "_太");
  EXPECT_STREQ(fp_display[102].yo_cell, "~太");
}

TEST_F(Catalogue, RecordsAfterStartUp) {
  // The list ends in 0xff, and comparing sizeof hand bytes takes in that end mark, so a longer
  // list fails too.
  const std::uint8_t hand[] = {1, 2, 3, 4, 5, 6, 7, 0xff};
  EXPECT_EQ(std::memcmp(hand_pcs, hand, sizeof hand), 0);
  // Indexed by piece code: 18 + 4 × 4 + 2 × 2 = 38, a shogi set without its two kings.
  const int box[] = {0, 18, 4, 4, 4, 4, 2, 2};
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(piece_box[pc], box[pc]) << pc;
  EXPECT_EQ(piece_box[PC_OU], 0);
  EXPECT_STREQ(piece_cell[0], " ・");
  // 0x80 and 0x40 mark the side a piece belongs to. Code 0 is the empty square and has no side, so
  // these two cells stay null.
  EXPECT_EQ(piece_cell[0x80], nullptr);
  EXPECT_EQ(piece_cell[0x40], nullptr);
  EXPECT_STREQ(piece_cell[0x80 | PC_OU], "_王");
  EXPECT_STREQ(piece_cell[0x40 | PC_OU], "~玉");
  EXPECT_STREQ(piece_cell[0x40 | PC_FU], "v歩");
  EXPECT_STREQ(piece_cell[0x80 | PC_RY], " 龍");
  EXPECT_STREQ(king_alt_name, "玉");
  for (int pc : {22, 23, 24, 25, 26, 27, 28, 32, 37}) EXPECT_EQ(piece_records[pc], nullptr) << pc;
  EXPECT_EQ(PIECE(PC_OU).fp_id, 8);
  EXPECT_EQ(PIECE(PC_RY).fp_id, 14);
  // The record adds the top bit to the catalogue's 0x49050000, which gives 0xc9050000.
  // B_PA_DEAD_SQ is masked out so that the check holds whether or not it is set.
  EXPECT_EQ(static_cast<std::uint32_t>(PIECE(PC_FU).attr) & ~B_PA_DEAD_SQ, 0xc9050000u);
  EXPECT_EQ(PIECE(0).fp_id, 15);
  EXPECT_EQ(PIECE(PC_PIT).fp_id, 18);
  EXPECT_EQ(move_types_used, 0u);
  EXPECT_EQ(hi_leap_tbl[0], nullptr);
  EXPECT_EQ(hi_leap_tbl[PC_PIT], nullptr);
  EXPECT_STREQ(fp_display[54].face, "Ｅ");
  // the empty handlers fill every slot
  EXPECT_EQ(PIECE(PC_FU).hi_gen_leap, static_cast<piece_gen_fn>(handler_nop));
  EXPECT_EQ(PIECE(PC_FU).yo_movable_ride, static_cast<piece_query_fn>(hook_return0));
}

TEST_F(Catalogue, HandListOperations) {
  // Removal closes the gap, keeps the order of the rest and moves the 0xff up by one.
  hand_pcs_remove(3);
  const std::uint8_t a[] = {1, 2, 4, 5, 6, 7, 0xff};
  EXPECT_EQ(std::memcmp(hand_pcs, a, sizeof a), 0);
  hand_pcs_remove(30);  // not listed: nothing changes
  EXPECT_EQ(std::memcmp(hand_pcs, a, sizeof a), 0);
  hand_pcs_append(8);
  const std::uint8_t b[] = {1, 2, 4, 5, 6, 7, 8, 0xff};
  EXPECT_EQ(std::memcmp(hand_pcs, b, sizeof b), 0);
}

TEST_F(Catalogue, ParsePieceName) {
  ASSERT_EQ(define_fairy_piece("F1=NKN", "F1=NKN", 1), 0);
  struct {
    const char* text;
    int code;
    int advance;
  } cases[] = {{"NKN", 8, 3}, {"N騎", 8, 3}, {"$王", PC_OU, 3}, {"・", 0, 2}, {"歩", PC_FU, 2},
               {"龍", PC_RY, 2}, {"玉", PC_OU, 2}, {"FU", PC_FU, 2}, {"$歩", 255, 0}};
  for (const auto& c : cases) {
    // parse_piece_name moves p itself, counted in bytes: 2 for a double-byte character, 3 for N騎
    // or $王. On failure it returns 255 and leaves p in place, as with $歩: the $ is accepted before
    // the king's character but not before this one.
    const char* p = c.text;
    EXPECT_EQ(parse_piece_name(p), c.code) << c.text;
    EXPECT_EQ(p - c.text, c.advance) << c.text;
  }
}
