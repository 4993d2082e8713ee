// The two sides as compile-time traits: side<0> the attacker (hi_..., B_HI), side<1> the
// defender (yo_..., B_YO). Every template written once over the side that moves reads its
// side through side<S>. Each member of side<1> mirrors the same member of side<0>: "own"
// is the side S itself, "enemy" the other side. The promotion zone is in_promotion_zone
// (core/position.h).
#pragma once

#include <cstdint>

#include "core/option_words.h"
#include "core/position.h"
#include "moves/file_rule.h"
#include "moves/handlers.h"
#include "moves/hash_keys.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"
#include "pieces/piece_census.h"

namespace tovu {

// Marks of `phase.effect`. A check line is named for the king that is checked, a lender
// or neighbour mark for the side whose checker leaves it.
inline constexpr std::uint8_t EF_YO_CHECK_LINE = 0x80;
inline constexpr std::uint8_t EF_HI_CHECK_LINE = 0x40;
inline constexpr std::uint8_t EF_OBSERVED = 0x20;
inline constexpr std::uint8_t EF_PARALYSED = 0x10;
inline constexpr std::uint8_t EF_HI_NEIGHBOUR = 0x08;
inline constexpr std::uint8_t EF_YO_NEIGHBOUR = 0x04;
inline constexpr std::uint8_t EF_YO_LENDER = 0x02;
inline constexpr std::uint8_t EF_HI_LENDER = 0x01;

// Madrasi: the squares of the men that gave check in the last pass, per side, each once.
// Any number of men can attack one square, so the lists hold a square for every square.
inline constexpr int MAX_CHECK_POS = BOARD_SQUARES;
extern std::uint8_t hi_check_pos[MAX_CHECK_POS];
extern std::int32_t hi_check_pos_idx;
extern std::uint8_t yo_check_pos[MAX_CHECK_POS];
extern std::int32_t yo_check_pos_idx;

// Legality of a child made by a move of the attacker / the defender (moves/check.cpp).
int hi_validate_child(phase* parent, phase* child);
int yo_validate_child(phase* parent, phase* child);

// The next square of the file toward rank index 0 / 8; NOP at the edge.
constexpr int toward_rank0(int sq) { return sq % 9 > 0 ? sq - 1 : NOP; }
constexpr int toward_rank8(int sq) { return sq % 9 < 8 ? sq + 1 : NOP; }

template <int S>
struct side;

template <>
struct side<0> {
  // Owner bits of a board byte.
  static constexpr std::uint8_t own = B_HI;
  static constexpr std::uint8_t enemy = B_YO;

  // Check-state bits: own_checked, this side's king is attacked; enemy_checked, this side
  // attacks the enemy king; with the contact or blockable bit of such a check.
  static constexpr std::uint8_t own_checked = CS_HI_CHECKED;
  static constexpr std::uint8_t enemy_checked = CS_YO_CHECKED;
  static constexpr std::uint8_t own_checked_blockable = CS_HI_CHECKED | CS_BLOCKABLE;
  static constexpr std::uint8_t enemy_checked_contact = CS_YO_CHECKED | CS_CONTACT;
  static constexpr std::uint8_t enemy_checked_blockable = CS_YO_CHECKED | CS_BLOCKABLE;

  // Effect marks: the line of a check on this side's king / of this side's check on the
  // enemy king; the lender marks of this side's / the enemy's checkers; the neighbour mark
  // of this side's paralysed checkers.
  static constexpr std::uint8_t own_check_line = EF_HI_CHECK_LINE;
  static constexpr std::uint8_t enemy_check_line = EF_YO_CHECK_LINE;
  static constexpr std::uint8_t own_lender = EF_HI_LENDER;
  static constexpr std::uint8_t enemy_lender = EF_YO_LENDER;
  static constexpr std::uint8_t own_neighbour = EF_HI_NEIGHBOUR;

  // The option that limits this side's perpetual checks.
  static constexpr std::uint32_t perpetual_option = OPT_HAS;

  // The square in front of / behind a man of this side on `sq` (its front faces rank 1);
  // NOP at the edge.
  static constexpr int ahead(int sq) { return toward_rank0(sq); }
  static constexpr int behind(int sq) { return toward_rank8(sq); }

  // The position.
  static std::int16_t* own_hand(phase* p) { return p->hi_hand; }

  // File rules of a man of this side / of the enemy on a square.
  static int own_file_rule(const phase* p, int pc, int mask, int ignore, int t) { return hi_file_rule(p, pc, mask, ignore, t); }
  static int enemy_file_rule(const phase* p, int pc, int mask, int ignore, int t) { return yo_file_rule(p, pc, mask, ignore, t); }
  static int file_rule_move(const phase* p, const move* m) { return hi_file_rule_move(p, m); }
  static int file_rule_recolour(const phase* p, const move* m) { return hi_file_rule_recolour(p, m); }
  static int enemy_file_rule_square_base(const phase* p, int sq, int t) { return yo_file_rule_square_base(p, sq, t); }
  static int enemy_file_rule_square(const phase* p, int sq, int t) { return yo_file_rule_square(p, sq, t); }
  static std::uint8_t own_king(const phase* p) { return p->hi_king; }
  static std::uint8_t enemy_king(const phase* p) { return p->yo_king; }
  static std::int32_t own_royal_count() { return hi_royal_count; }
  static std::int32_t own_royal_on_board() { return hi_royal_on_board; }

  // This side's movement tables by code, its attack boards, the lines of its riders through
  // a king's square and its dead-square maps.
  static std::uint8_t** leaps(int kind) { return hi_leap_tbl[kind]; }
  static std::uint8_t*** rays(int kind) { return hi_ride_tbl[kind]; }
  static std::uint8_t*** aux(int kind) { return hi_aux_tbl[kind]; }
  static std::uint8_t** attacks(int pc) { return hi_attack_tbl[pc]; }
  static const std::uint8_t* king_lines(int king) { return hi_line_tbl[king]; }
  static const std::uint8_t* dead_squares(int pc) { return hi_dead_tbl[pc]; }

  // This side's handler slots.
  static make_move_fn make() { return slot.hi_make_move; }
  static make_move_fn make_test() { return slot.hi_make_move_test; }
  static candidate_test_fn& test_move() { return slot.hi_test_move; }
  static candidate_test_fn test_drops() { return slot.hi_test_drops; }
  static emitter_fn gen_drops() { return slot.hi_gen_drops; }
  static emitter_fn try_move() { return slot.hi_try_move; }
  static emitter_fn try_drop() { return slot.hi_try_drop; }
  static check_valid_fn check_valid() { return slot.hi_check_valid; }
  static position_test_fn enemy_mated() { return slot.yo_mated; }
  static int (*validate_child())(phase*, phase*) { return hi_validate_child; }

  // This side's handlers of a piece record.
  static const piece_query_fn& effect_leap(const piece& p) { return p.hi_effect_leap; }
  static const piece_query_fn& effect_ride(const piece& p) { return p.hi_effect_ride; }
  static const piece_query_fn& check_leap(const piece& p) { return p.hi_check_leap; }
  static const piece_query_fn& check_ride(const piece& p) { return p.hi_check_ride; }
  static const piece_query_fn& movable_leap(const piece& p) { return p.hi_movable_leap; }
  static const piece_query_fn& movable_ride(const piece& p) { return p.hi_movable_ride; }
  static piece_gen_fn gen_leap(const piece& p) { return p.hi_gen_leap; }
  static piece_gen_fn gen_ride(const piece& p) { return p.hi_gen_ride; }
  static piece_test_fn test_leap(const piece& p) { return p.hi_test_leap; }
  static piece_test_fn test_ride(const piece& p) { return p.hi_test_ride; }

  // The plain leaper and rider handlers.
  static constexpr piece_query_fn plain_effect_leap = hi_analyze_leap_plain;
  static constexpr piece_query_fn plain_effect_ride = hi_analyze_ride_plain;
  static constexpr piece_query_fn plain_check_leap = hi_check_leap_plain;
  static constexpr piece_query_fn plain_check_ride = hi_check_ride_plain;

  // Keys and repetitions after a move of this side.
  static void hash_update(const phase* parent, phase* child) { hi_hash_update(parent, child); }
  static int perpetual_check(phase* p) { return hi_perpetual_check(p); }

  // Madrasi: this side's checkers of the last pass.
  static std::uint8_t* check_pos() { return hi_check_pos; }
  static std::int32_t& check_pos_idx() { return hi_check_pos_idx; }
  static constexpr const char* check_pos_full = "hi_check_pos_idx <= MAX_CHECK_POS";

  // 天竺: the codes of the enemy men that check this side's king, by ply.
  static std::uint8_t (*enemy_checker_codes())[TENJIKU_ROW] { return yo_tenjiku_checkers; }
};

template <>
struct side<1> {
  static constexpr std::uint8_t own = B_YO;
  static constexpr std::uint8_t enemy = B_HI;

  static constexpr std::uint8_t own_checked = CS_YO_CHECKED;
  static constexpr std::uint8_t enemy_checked = CS_HI_CHECKED;
  static constexpr std::uint8_t own_checked_blockable = CS_YO_CHECKED | CS_BLOCKABLE;
  static constexpr std::uint8_t enemy_checked_contact = CS_HI_CHECKED | CS_CONTACT;
  static constexpr std::uint8_t enemy_checked_blockable = CS_HI_CHECKED | CS_BLOCKABLE;

  static constexpr std::uint8_t own_check_line = EF_YO_CHECK_LINE;
  static constexpr std::uint8_t enemy_check_line = EF_HI_CHECK_LINE;
  static constexpr std::uint8_t own_lender = EF_YO_LENDER;
  static constexpr std::uint8_t enemy_lender = EF_HI_LENDER;
  static constexpr std::uint8_t own_neighbour = EF_YO_NEIGHBOUR;

  static constexpr std::uint32_t perpetual_option = OPT_YAS;

  // Its front faces rank 9.
  static constexpr int ahead(int sq) { return toward_rank8(sq); }
  static constexpr int behind(int sq) { return toward_rank0(sq); }

  static std::int16_t* own_hand(phase* p) { return p->yo_hand; }

  static int own_file_rule(const phase* p, int pc, int mask, int ignore, int t) { return yo_file_rule(p, pc, mask, ignore, t); }
  static int enemy_file_rule(const phase* p, int pc, int mask, int ignore, int t) { return hi_file_rule(p, pc, mask, ignore, t); }
  static int file_rule_move(const phase* p, const move* m) { return yo_file_rule_move(p, m); }
  static int file_rule_recolour(const phase* p, const move* m) { return yo_file_rule_recolour(p, m); }
  static int enemy_file_rule_square_base(const phase* p, int sq, int t) { return hi_file_rule_square_base(p, sq, t); }
  static int enemy_file_rule_square(const phase* p, int sq, int t) { return hi_file_rule_square(p, sq, t); }
  static std::uint8_t own_king(const phase* p) { return p->yo_king; }
  static std::uint8_t enemy_king(const phase* p) { return p->hi_king; }
  static std::int32_t own_royal_count() { return yo_royal_count; }
  static std::int32_t own_royal_on_board() { return yo_royal_on_board; }

  static std::uint8_t** leaps(int kind) { return yo_leap_tbl[kind]; }
  static std::uint8_t*** rays(int kind) { return yo_ride_tbl[kind]; }
  static std::uint8_t*** aux(int kind) { return yo_aux_tbl[kind]; }
  static std::uint8_t** attacks(int pc) { return yo_attack_tbl[pc]; }
  static const std::uint8_t* king_lines(int king) { return yo_line_tbl[king]; }
  static const std::uint8_t* dead_squares(int pc) { return yo_dead_tbl[pc]; }

  static make_move_fn make() { return slot.yo_make_move; }
  static make_move_fn make_test() { return slot.yo_make_move_test; }
  static candidate_test_fn& test_move() { return slot.yo_test_move; }
  static candidate_test_fn test_drops() { return slot.yo_test_drops; }
  static emitter_fn gen_drops() { return slot.yo_gen_drops; }
  static emitter_fn try_move() { return slot.yo_try_move; }
  static emitter_fn try_drop() { return slot.yo_try_drop; }
  static check_valid_fn check_valid() { return slot.yo_check_valid; }
  static position_test_fn enemy_mated() { return slot.hi_mated; }
  static int (*validate_child())(phase*, phase*) { return yo_validate_child; }

  static const piece_query_fn& effect_leap(const piece& p) { return p.yo_effect_leap; }
  static const piece_query_fn& effect_ride(const piece& p) { return p.yo_effect_ride; }
  static const piece_query_fn& check_leap(const piece& p) { return p.yo_check_leap; }
  static const piece_query_fn& check_ride(const piece& p) { return p.yo_check_ride; }
  static const piece_query_fn& movable_leap(const piece& p) { return p.yo_movable_leap; }
  static const piece_query_fn& movable_ride(const piece& p) { return p.yo_movable_ride; }
  static piece_gen_fn gen_leap(const piece& p) { return p.yo_gen_leap; }
  static piece_gen_fn gen_ride(const piece& p) { return p.yo_gen_ride; }
  static piece_test_fn test_leap(const piece& p) { return p.yo_test_leap; }
  static piece_test_fn test_ride(const piece& p) { return p.yo_test_ride; }

  static constexpr piece_query_fn plain_effect_leap = yo_analyze_leap_plain;
  static constexpr piece_query_fn plain_effect_ride = yo_analyze_ride_plain;
  static constexpr piece_query_fn plain_check_leap = yo_check_leap_plain;
  static constexpr piece_query_fn plain_check_ride = yo_check_ride_plain;

  static void hash_update(const phase* parent, phase* child) { yo_hash_update(parent, child); }
  static int perpetual_check(phase* p) { return yo_perpetual_check(p); }

  static std::uint8_t* check_pos() { return yo_check_pos; }
  static std::int32_t& check_pos_idx() { return yo_check_pos_idx; }
  static constexpr const char* check_pos_full = "yo_check_pos_idx <= MAX_CHECK_POS";

  static std::uint8_t (*enemy_checker_codes())[TENJIKU_ROW] { return hi_tenjiku_checkers; }
};

}  // namespace tovu
