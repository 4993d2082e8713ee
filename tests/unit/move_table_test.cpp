#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "pieces/fairy_slot.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"

using namespace tovu;

namespace {

std::vector<int> list_of(const std::uint8_t* l) {
  std::vector<int> v;
  for (; l && *l != 0xff; ++l) v.push_back(*l);
  return v;
}
std::vector<std::vector<int>> rays_of(std::uint8_t** r) {
  std::vector<std::vector<int>> v;
  for (; r && *r; ++r) v.push_back(list_of(*r));
  return v;
}

// Defines a fairy slot from option-like text and builds its tables.
int define(const char* text, int d = 1) {
  std::string t = "F";
  t += static_cast<char>('0' + d);
  t += '=';
  t += text;
  return define_fairy_piece(t.c_str(), t.c_str(), d);
}

}  // namespace

class MoveTables : public ::testing::Test {
 protected:
  void SetUp() override {
    run_state = RS_SOLVE;
    reset_piece_state();
  }
};

TEST_F(MoveTables, PawnAndKnightDeadSquares) {
  EXPECT_TRUE(list_of(hi_leap_tbl[PC_FU][0]).empty());
  EXPECT_EQ(list_of(hi_leap_tbl[PC_FU][40]), std::vector<int>{39});
  EXPECT_EQ(list_of(yo_leap_tbl[PC_FU][40]), std::vector<int>{41});
  ASSERT_NE(hi_dead_tbl[PC_FU], nullptr);
  ASSERT_NE(yo_dead_tbl[PC_FU], nullptr);
  for (int s = 0; s < 81; ++s) {
    EXPECT_EQ(hi_dead_tbl[PC_FU][s], s % 9 == 0 ? 0 : 0xff) << s;
    EXPECT_EQ(yo_dead_tbl[PC_FU][s], s % 9 == 8 ? 0 : 0xff) << s;
    EXPECT_EQ(hi_dead_tbl[PC_KE][s], s % 9 <= 1 ? 0 : 0xff) << s;
    EXPECT_EQ(yo_dead_tbl[PC_KE][s], s % 9 >= 7 ? 0 : 0xff) << s;
  }
  EXPECT_TRUE(PIECE(PC_FU).attr & static_cast<std::int32_t>(B_PA_DEAD_SQ));
  EXPECT_TRUE(PIECE(PC_KE).attr & static_cast<std::int32_t>(B_PA_DEAD_SQ));
  EXPECT_FALSE(PIECE(PC_KI).attr & static_cast<std::int32_t>(B_PA_DEAD_SQ));
  EXPECT_EQ(hi_dead_tbl[PC_KI], nullptr);
  // 桂馬 from 55: (-1,-2) then (1,-2); defender (1,2) then (-1,2)
  EXPECT_EQ(list_of(hi_leap_tbl[PC_KE][40]), (std::vector<int>{29, 47}));
  EXPECT_EQ(list_of(yo_leap_tbl[PC_KE][40]), (std::vector<int>{51, 33}));
  EXPECT_TRUE(list_of(hi_leap_tbl[PC_KE][81]).empty());
}

TEST_F(MoveTables, StandardRidersAndSharing) {
  // 香車 from 55 rides (0,-1): 54 53 52 51
  auto r = rays_of(hi_ride_tbl[PC_KY][40]);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (std::vector<int>{39, 38, 37, 36}));
  // 飛車 and 龍王 share the rook rays; 龍王's boards are its own
  EXPECT_EQ(hi_ride_tbl[PC_HI][40], hi_ride_tbl[PC_RY][40]);
  EXPECT_EQ(yo_ride_tbl[PC_HI][40], hi_ride_tbl[PC_HI][40]);  // symmetric
  EXPECT_NE(hi_attack_tbl[PC_HI][40], hi_attack_tbl[PC_RY][40]);
  EXPECT_EQ(hi_attack_tbl[PC_RY][40][30], 0xff);  // diagonal step 44
  EXPECT_EQ(hi_attack_tbl[PC_HI][40][30], 0);     // the rook's board is untouched
  // と金, 成香, 成桂, 成銀 share 金将's leap lists
  EXPECT_EQ(hi_leap_tbl[PC_TO][40], hi_leap_tbl[PC_KI][40]);
  EXPECT_EQ(hi_leap_tbl[PC_NG][3], hi_leap_tbl[PC_KI][3]);
  EXPECT_EQ(hi_attack_tbl[PC_TO][40], hi_attack_tbl[PC_KI][40]);
  // king step tables
  EXPECT_EQ(list_of(king_step_tbl[40]).size(), 8u);
  EXPECT_EQ(lion_tbl[0][1], 0xff);
  EXPECT_EQ(lion_tbl[0][10], 0xff);
  EXPECT_EQ(lion_tbl[0][0], 0);
  // line and near boards
  EXPECT_EQ(hi_line_tbl[40][44], 0xff);  // an attacker rook on 59 reaches 55
  EXPECT_EQ(hi_near_tbl[40][41], 0xff);  // an attacker pawn on 56 reaches 55
}

TEST_F(MoveTables, SquareOrderOfTheCentre) {
  const int expect_head[] = {40, 32, 41, 50, 31, 49, 30, 39, 48, 51, 33, 42, 20, 24, 56, 60, 22, 38, 58};
  for (std::size_t i = 0; i < sizeof expect_head / sizeof expect_head[0]; ++i) {
    EXPECT_EQ(sq_order[40][i], expect_head[i]) << i;
  }
  std::set<int> all(sq_order[40], sq_order[40] + 81);
  EXPECT_EQ(all.size(), 81u);
  for (int i = 0; i < 82; ++i) EXPECT_EQ(sq_order[81][i], 0);
}

TEST_F(MoveTables, FairyPieces) {
  // Knight: the shared N8 list; destinations in vector order
  ASSERT_EQ(define("KN", 1), 0);
  EXPECT_EQ(list_of(hi_leap_tbl[8][40]), (std::vector<int>{21, 23, 33, 51, 59, 57, 47, 29}));
  EXPECT_EQ(list_of(hi_leap_tbl[8][0]), (std::vector<int>{11, 19}));
  // a second Knight code shares the first one's lists and boards
  ASSERT_EQ(define("KN/KX:乙", 2), 0);
  EXPECT_EQ(hi_leap_tbl[9][40], hi_leap_tbl[8][40]);
  EXPECT_EQ(hi_attack_tbl[9][40], hi_attack_tbl[8][40]);
  // Knight + rook: Knight lists shared, attack boards of its own
  ASSERT_EQ(define("KN/KR:丙{=KN|*01R}", 3), 0);
  EXPECT_EQ(hi_leap_tbl[10][40], hi_leap_tbl[8][40]);
  EXPECT_NE(hi_attack_tbl[10][40], hi_attack_tbl[8][40]);
  EXPECT_EQ(hi_attack_tbl[10][40][44], 0xff);
  EXPECT_EQ(hi_attack_tbl[8][40][44], 0);
  EXPECT_EQ(hi_attack_tbl[7][40][21], 0);  // the rook's boards stay unchanged
}

TEST_F(MoveTables, LimitedRiderShanGrasshopper) {
  ASSERT_EQ(define("F*/LR:甲{*01R2}", 1), 0);
  auto r = rays_of(hi_ride_tbl[8][40]);
  ASSERT_EQ(r.size(), 4u);
  for (auto& ray : r) EXPECT_EQ(ray.size(), 2u);
  EXPECT_EQ(rays_of(hi_ride_tbl[8][0]).size(), 2u);
  ASSERT_EQ(define("SH", 2), 0);
  auto p = rays_of(hi_ride_tbl[9][40]);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], (std::vector<int>{30, 20}));
  EXPECT_EQ(rays_of(hi_ride_tbl[9][0]), (std::vector<std::vector<int>>{{10, 20}}));
  EXPECT_EQ(hi_attack_tbl[9][40][20], 0xff);
  ASSERT_EQ(define("GH", 3), 0);
  auto g = rays_of(hi_ride_tbl[10][40]);
  ASSERT_EQ(g.size(), 8u);
  for (auto& ray : g) EXPECT_EQ(ray.size(), 4u);
  ASSERT_EQ(define("F*/LG:丁{*01G2|*11G2}", 4), 0);
  for (auto& ray : rays_of(hi_ride_tbl[11][40])) EXPECT_EQ(ray.size(), 2u);
}

TEST_F(MoveTables, RoseOnEmptyBoard) {
  ASSERT_EQ(define("RS", 1), 0);
  auto centre = rays_of(hi_ride_tbl[8][40]);
  EXPECT_EQ(centre.size(), 16u);
  for (auto& path : centre) {
    EXPECT_LE(path.size(), 7u);  // never back on its own square
    for (int q : path) EXPECT_NE(q, 40);
  }
  auto corner = rays_of(hi_ride_tbl[8][0]);
  EXPECT_LT(corner.size(), 16u);
  std::set<std::vector<int>> uniq(corner.begin(), corner.end());
  EXPECT_EQ(uniq.size(), corner.size());
  // the first path from 55 with vector 0 (-2,-1): 34, then (-2,1) ...
  EXPECT_EQ(centre[0][0], 21);
}

TEST_F(MoveTables, LionMaoEquihopperZero) {
  ASSERT_EQ(define("CSS", 1), 0);
  EXPECT_EQ(list_of(hi_leap_tbl[8][40]).size(), 24u);
  ASSERT_EQ(define("MA", 2), 0);
  // Mao on 55: legs 45 54 56 65; destinations diagonally outward
  EXPECT_EQ(rays_of(hi_ride_tbl[9][40]).size(), 4u);
  EXPECT_EQ(list_of(hi_leap_tbl[9][40]), (std::vector<int>{21, 23, 29, 47, 51, 33, 59, 57}));
  EXPECT_EQ(list_of(hi_aux_tbl[9][40][31]), (std::vector<int>{21, 23}));
  EXPECT_EQ(hi_aux_tbl[9][40][30], nullptr);
  EXPECT_EQ(hi_attack_tbl[9][40][31], 0xff);
  EXPECT_EQ(hi_attack_tbl[9][40][21], 0);
  ASSERT_EQ(define("EH", 3), 0);
  // Equihopper on 11 (square 0): hurdle 22 (10) lands on 33 (20)
  EXPECT_EQ(hi_leap_tbl[10][0][10], 20);
  EXPECT_EQ(hi_leap_tbl[10][0][80], 81);
  EXPECT_EQ(hi_attack_tbl[10][0][80], 1);  // landing of the hurdle 55
  EXPECT_EQ(hi_attack_tbl[10][0][10], 2);
  std::uint8_t** rl = hi_ride_tbl[10][0];
  EXPECT_EQ(list_of(rl[0]).size(), 24u);  // 5x5 block less the square itself
  // line landings of 11: hurdles at distance 2..4 along the file, the rank and the diagonal
  EXPECT_EQ(list_of(rl[1]).size(), 9u);
  EXPECT_EQ(list_of(rl[2]), (std::vector<int>{1, 3}));  // 11 over 13 to 15: 12 and 14 empty
  EXPECT_EQ(yo_leap_tbl[10][0], hi_leap_tbl[10][0]);
  ASSERT_EQ(define("ZE", 4), 0);
  for (int s = 0; s < 81; ++s) EXPECT_EQ(list_of(hi_leap_tbl[11][s]), std::vector<int>{s});
  EXPECT_EQ(hi_dead_tbl[11], nullptr);
}

TEST_F(MoveTables, PoolReservesTerminator) {
  // a list of exactly n entries fits its reservation with its terminator
  std::uint8_t* a = alloc_leap_dests(3);
  std::uint8_t* p = a;
  for (int i = 0; i < 3; ++i) {
    *p = static_cast<std::uint8_t>(i);
    p = alloc_leap_dests(0);
  }
  EXPECT_EQ(list_of(a), (std::vector<int>{0, 1, 2}));
  std::uint8_t* b = alloc_leap_dests(1);
  EXPECT_GT(b, p);  // the next list starts after the terminator
  EXPECT_EQ(a[3], 0xff);
}

TEST(MoveTablesDeath, PoolMisuseExits2) {
  reset_piece_state();
  EXPECT_EXIT(
      {
        alloc_leap_dests(1);
        alloc_leap_dests(0);
        alloc_leap_dests(0);
      },
      ::testing::ExitedWithCode(2), "");
}
