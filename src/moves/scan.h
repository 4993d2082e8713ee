// Board scans: the king squares, the check state, the effect marks and the effective codes
// of a position, one scan per rule family (the scans themselves are declared in
// moves/handlers.h: scan_analysis, scan_check_state, ...).
#pragma once

#include <cstdint>

#include "core/position.h"
#include "moves/handlers.h"
#include "pieces/piece.h"

namespace tovu {

// A set of squares, one bit each: 0..63 in lo, 64..80 in hi.
struct square_mask {
  std::uint64_t lo = 0, hi = 0;
  void add(int sq) { (sq < 64 ? lo : hi) |= std::uint64_t{1} << (sq & 63); }
  bool has(int sq) const { return (((sq < 64 ? lo : hi) >> (sq & 63)) & 1) != 0; }
  bool meets(const square_mask& o) const { return ((lo & o.lo) | (hi & o.hi)) != 0; }
};

// Full analyses (the Isardam check scans among them) and check-state scans run so far.
extern std::int64_t analysis_scan_count;
extern std::int64_t check_scan_count;

// Non-royal attacker men found by the last analysis (neutral men not counted).
extern std::int32_t hi_piece_count;
std::int32_t get_hi_piece_count();

// 天竺: per ply a row of the codes of the attacker men that check the defender king, and of
// the defender men that check the attacker king; 0xff ends a shorter row.
inline constexpr int TENJIKU_ROW = 10;
extern std::uint8_t (*hi_tenjiku_checkers)[TENJIKU_ROW];
extern std::uint8_t (*yo_tenjiku_checkers)[TENJIKU_ROW];
extern std::int32_t tenjiku_plies;  // rows available (plies 0 .. tenjiku_plies - 1)

// Rows for `plies` plies, all empty; kept for the life of the process.
void alloc_tenjiku_checkers(int plies);

// The man's effect and check handlers are the plain leaper and rider ones (or none) for
// both sides: its checks are plain geometry.
bool plain_movement_handlers(const piece& p);

// Under the plain check rules, with the default scans: whether the attacker's men check
// the defender's royal man on `king`, 1 or 0; -1 when `king` holds no such man or a man
// without the plain handlers is met. Marks what the analysis marks for those checks, so
// a full analysis may follow. The caller counts the scan when it settles the position.
// On a check, `checker` (when given) receives the square of the man that gives it.
int attacker_checks_royal(phase* position, int king, int* checker = nullptr);

// Set with the rule hooks where the defender has one royal man and every man in play is a
// standard one with the plain handlers, under no condition: attacker_checks_royal then
// tells each man by its reach onto the king instead of running its handlers, with the
// same results and marks.
extern bool royal_test_by_reach;

// The default analysis and check-state scan of a position on which attacker_checks_royal
// with `king` gave 0 or 1 (then `hi_done` is the square after the checker, else
// BOARD_SQUARES): the attacker's men it ran are not run again. Same results as
// scan_analysis and scan_check_state.
int scan_analysis_after_royal_test(phase* position, int king, int hi_done);
int scan_check_state_after_royal_test(phase* position, int king, int hi_done);

// Madrasi: clears the check lines and observation marks, turns paralysed men into Rocks in
// `eff_kind`, and marks around the men of the checker lists the squares where a drop
// releases a paralysed checker (neighbour marks) or paralyses a free one (lender marks).
int madrasi_paralysis(phase* position);

// Isardam: -1 when two men of the same code attack each other (kings only under Isardam-K).
int isardam_violation(phase* position);
int isardam_violation_xform(phase* position);

}  // namespace tovu
