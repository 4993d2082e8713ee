/*
 * Tests whether a man of a given code may stand on a square, looking at its dead squares and at
 * the men of the same family already on that file. The public functions pick the side and pass to
 * templates, which work out the code, the owner mask and the square to leave out, then hand over
 * to one shared scan. Zero means no objection; 1 and -1 tell the kinds of objection apart. The
 * position is only read, so the tests can run before a move is made.
 */
#include "moves/file_rule.h"

#include <cstdint>

#include "core/rule_words.h"
#include "moves/side.h"
#include "pieces/fp_catalog.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

// The same-family men on the file of `target` whose owner bits meet `mask`, leaving
// out `ignore` and `target`.
int count_family_on_file(const phase* p, int family, int mask, int ignore, int target, int stop_at) {
  int n = 0;
  // Squares run file by file, nine to a file: target 40 gives first = 36, so squares 36 to 44 are
  // scanned.
  int first = target / 9 * 9;
  for (int q = first; q < first + 9; ++q) {
    if (q == ignore || q == target) continue;
    std::uint8_t b = p->board[q];
    if (!(b & mask & B_OWNER_MASK)) continue;
    if (file_family(b & B_PC_MASK) != family) continue;
    // Stopping at the limit keeps the scan short, so the result is a count capped at `stop_at`,
    // not the full number.
    if (++n >= stop_at) break;
  }
  return n;
}

// The file scans of the core test, without the capture exemption.
template <int S>
int file_scans(const phase* p, int pc, int mask, int ignore, int target) {
  std::uint32_t a = attr_of(pc);
  // The dead-square test comes first, so its 1 wins even where the file count would give -1. A
  // kind without a table has no such limit.
  if (a & B_PA_DEAD_SQ) {
    const std::uint8_t* dead = side<S>::dead_squares(pc);
    if (dead && dead[target] == 0) return 1;
  }
  if (!(a & (B_PA_NIFU | B_PA_SANFU))) return 0;
  int family = file_family(pc);
  if ((a & B_PA_NIFU) && count_family_on_file(p, family, mask, ignore, target, 1) >= 1) return -1;
  if ((a & B_PA_SANFU) && count_family_on_file(p, family, mask, ignore, target, 2) >= 2) return 1;
  return 0;
}

template <int S>
int file_rule(const phase* p, int pc, int mask, int ignore, int target) {
  if (target < 0 || target >= BOARD_SQUARES) return 0;
  // Under Rifle and the Take&Make rules a capturer never stays on the captured man's square.
  if ((cond_bits & (COND_RF | COND_TA | COND_KTA)) && (p->board[target] & B_OWNER_MASK)) return 0;
  return file_scans<S>(p, pc, mask, ignore, target);
}

template <int S>
int file_rule_move(const phase* p, const move* m) {
  // The man is judged as it will stand after the move, so a promotion is tested with the promoted
  // code's attributes and family.
  int pc = m->pc | ((m->flags & MV_PROMOTE) ? PC_PROMOTE : 0);
  // A neutral man counts the men of both sides on the file.
  int mask = side<S>::own | ((attr_of(pc) & B_PA_NEUTRAL) ? side<S>::enemy : 0);
  return file_rule<S>(p, pc, mask, m->from, m->to);
}

template <int S>
int file_rule_square(const phase* p, int sq, int target, int code_mask) {
  if (sq < 0 || sq >= BOARD_SQUARES) return 0;
  return file_rule<S>(p, p->board[sq] & code_mask, side<S>::own, sq, target);
}

template <int S>
int file_rule_recolour(const phase* p, const move* m) {
  if (m->flags & MV_PROMOTE) return 0;
  std::uint8_t victim = p->board[m->to];
  // Taking an enemy man of the same code leaves that side's count on the file as it was, since the
  // recoloured man replaces it.
  if ((attr_of(m->pc) & (B_PA_NIFU | B_PA_SANFU)) && (victim & side<S>::enemy) && (victim & B_PC_MASK) == m->pc) {
    return 0;
  }
  // The other side's test: S == 0 tests as the defender.
  return file_rule<1 - S>(p, m->pc, side<S>::enemy, m->from, m->to);
}

template <int S>
int file_rule_nifu(const phase* p, const move* m) {
  if (!(cond_bits & COND_R2F)) return 0;
  std::uint32_t a = attr_of(m->pc);
  if (!(a & B_PA_NIFU)) return 0;
  if ((a & B_PA_PROMOTABLE) && (in_promotion_zone(S, m->to) || in_promotion_zone(S, m->from))) return 0;
  if (m->from >= BOARD_SQUARES || m->to >= BOARD_SQUARES) return 0;
  // The owner bits come from the man on the board, not from S. The result is -1 or 0, never 1.
  int mask = p->board[m->from] & B_OWNER_MASK;
  return count_family_on_file(p, file_family(m->pc), mask, m->from, m->to, 1) ? -1 : 0;
}

// S is the side that retracts; the restored man belongs to the other side.
template <int S>
int file_rule_retraction(const phase* p, const move* m) {
  int pc = m->cap;
  if (pc == 0xff || m->to >= BOARD_SQUARES) return 0;
  int mask = side<S>::enemy | ((attr_of(pc) & B_PA_NEUTRAL) ? side<S>::own : 0);
  // Calls the scans directly, so the capture exemption of `file_rule` does not apply to the
  // restored man.
  return file_scans<1 - S>(p, pc, mask, m->from, m->to);
}

}  // namespace

// Kinds with a common base share a family. A code without a usable catalog row gets a negative
// number of its own, such as -6 for code 5, so it matches only itself.
int file_family(int pc) {
  if (pc < 0 || pc >= PIECE_CODES || !piece_records[pc]) return -1 - pc;
  int id = piece_records[pc]->fp_id;
  if (id <= 0 || id >= FP_ROWS) return -1 - pc;
  int base = fp_table[id].base;
  return base >= 0 ? base : id;
}

int hi_file_rule(const phase* p, int pc, int mask, int ignore, int target) { return file_rule<0>(p, pc, mask, ignore, target); }
int yo_file_rule(const phase* p, int pc, int mask, int ignore, int target) { return file_rule<1>(p, pc, mask, ignore, target); }
int hi_file_rule_move(const phase* p, const move* m) { return file_rule_move<0>(p, m); }
int yo_file_rule_move(const phase* p, const move* m) { return file_rule_move<1>(p, m); }
int hi_file_rule_square(const phase* p, int sq, int t) { return file_rule_square<0>(p, sq, t, B_PC_MASK); }
int yo_file_rule_square(const phase* p, int sq, int t) { return file_rule_square<1>(p, sq, t, B_PC_MASK); }
// The mask 0x1f keeps the low five bits of the board byte, so the man is tested by its reduced
// code: 0x25 becomes 5.
int hi_file_rule_square_base(const phase* p, int sq, int t) { return file_rule_square<0>(p, sq, t, 0x1f); }
int yo_file_rule_square_base(const phase* p, int sq, int t) { return file_rule_square<1>(p, sq, t, 0x1f); }
int hi_file_rule_recolour(const phase* p, const move* m) { return file_rule_recolour<0>(p, m); }
int yo_file_rule_recolour(const phase* p, const move* m) { return file_rule_recolour<1>(p, m); }
int hi_file_rule_nifu(const phase* p, const move* m) { return file_rule_nifu<0>(p, m); }
int yo_file_rule_nifu(const phase* p, const move* m) { return file_rule_nifu<1>(p, m); }
int hi_file_rule_retraction(const phase* p, const move* m) { return file_rule_retraction<0>(p, m); }
int yo_file_rule_retraction(const phase* p, const move* m) { return file_rule_retraction<1>(p, m); }

}  // namespace tovu
