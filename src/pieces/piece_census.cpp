/*
 * Answers questions about the piece kinds in play by scanning piece_records and reading move
 * vectors from the matching fp_table rows, and tallies royal men from the board and the hands. The
 * two shape tests stop at the first kind that qualifies. The counting functions overwrite the
 * shared totals on each call, so a reader sees the position counted last.
 */
#include "pieces/piece_census.h"

#include "core/rule_words.h"
#include "pieces/fp_catalog.h"
#include "pieces/piece.h"

namespace tovu {

std::int32_t hi_royal_on_board = 0, yo_royal_on_board = 0;
std::int32_t hi_royal_count = 0, yo_royal_count = 0;

namespace {

// The catalogue row of a piece record; null for an id outside the catalogue.
const fp_type* type_of(const piece& p) {
  if (p.fp_id < 0 || p.fp_id >= FP_ROWS) return nullptr;
  return &fp_table[p.fp_id];
}

// A list ends at the vector whose two steps are both 0, and a null list counts as empty.
template <typename Pred>
bool any_vector(const move_vector* list, Pred pred) {
  if (!list) return false;
  for (const move_vector* v = list; v->dfile || v->drank; ++v) {
    if (pred(*v)) return true;
  }
  return false;
}

}  // namespace

int has_sideways_nifu_piece() {
  // A diagonal such as (1, -1) counts as sideways too; (0, -1) does not.
  auto sideways = [](const move_vector& v) { return v.dfile != 0; };
  for (int pc = PC_FU; pc <= PC_C4; ++pc) {
    const piece* p = piece_records[pc];
    if (!p || !(static_cast<std::uint32_t>(p->attr) & (B_PA_NIFU | B_PA_SANFU))) continue;
    const fp_type* t = type_of(*p);
    if (t && (any_vector(t->hi_leaps, sideways) || any_vector(t->hi_rides, sideways))) return 1;
  }
  return 0;
}

int has_irregular_fairy_piece() {
  constexpr std::uint32_t SPECIAL_MEN = B_PA_ORPHAN | B_PA_FRIEND | B_PA_CHAMELEON;
  constexpr std::uint32_t IRREGULAR_MOVES = 0x447fff00;  // lion, Mao and the hopper kinds
  // Each axis is measured by itself: a step of (2, 2) is not long, (0, 3) is.
  auto long_step = [](const move_vector& v) { return v.dfile < -2 || v.dfile > 2 || v.drank < -2 || v.drank > 2; };
  for (int pc = PC_F1; pc <= PC_P9; ++pc) {
    if (pc > PC_F9 && pc < PC_P1) continue;
    const piece* p = piece_records[pc];
    if (!p) continue;
    auto attr = static_cast<std::uint32_t>(p->attr);
    if (!(attr & B_PA_DEFINED)) continue;
    // A Shan too: its stepped leaps are in no vector list of play, so the Imitator's
    // emitter selection cannot see one bearing on the king.
    if ((attr & SPECIAL_MEN) || (p->move_type & (IRREGULAR_MOVES | MT_SHAN))) return 1;
    const fp_type* t = type_of(*p);
    if ((p->move_type & MT_RIDE) && t && any_vector(t->hi_rides, long_step)) return 1;
  }
  return 0;
}

void count_royal_pieces(const phase* position) {
  hi_royal_on_board = yo_royal_on_board = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    std::uint8_t b = position->board[sq];
    const piece* p = piece_records[b & B_PC_MASK];
    if (!(b & B_OWNER_MASK) || !p || !(static_cast<std::uint32_t>(p->attr) & B_PA_ROYAL)) continue;
    // The owner bits are tested one by one, so a man carrying both adds 1 to each side.
    if (b & B_HI) ++hi_royal_on_board;
    if (b & B_YO) ++yo_royal_on_board;
  }
  hi_royal_count = hi_royal_on_board;
  yo_royal_count = yo_royal_on_board;
}

void count_royal_pieces_with_hands(const phase* position) {
  count_royal_pieces(position);
  // From here only the totals grow: with 1 royal man on the board and 2 in hand, the board figure
  // stays 1 and the total becomes 3.
  if (!(cond_bits & COND_MGY)) return;
  constexpr std::uint32_t ROYAL_IN_HAND = B_PA_ROYAL | B_PA_HAND;
  for (int pc = PC_F1; pc <= PC_F9; ++pc) {
    const piece* p = piece_records[pc];
    if (!p || (static_cast<std::uint32_t>(p->attr) & ROYAL_IN_HAND) != ROYAL_IN_HAND) continue;
    if (position->hi_hand[pc] > 0) hi_royal_count += position->hi_hand[pc];
    if (position->yo_hand[pc] > 0) yo_royal_count += position->yo_hand[pc];
  }
}

}  // namespace tovu
