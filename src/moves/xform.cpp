#include "moves/xform.h"

#include "moves/analyze.h"
#include "moves/handlers.h"

namespace tovu {

namespace {

bool is_man(std::uint8_t b) { return (b & B_OWNER_MASK) != 0; }

// The neighbour mark of the side whose men carry `owner`: where a drop of that side would
// take part in a borrowing.
std::uint8_t neighbour_mark(std::uint8_t owner) { return owner == B_HI ? EF_HI_NEIGHBOUR : EF_YO_NEIGHBOUR; }

// 安北, 安南, 対面 and 背面: a man moves like the man on one neighbouring square of its file
// when that man belongs to the lending side (its own under 安北 and 安南, the other under
// 対面 and 背面). `Front`: the lender stands in front of the man (towards rank 1 for an
// attacker man, towards rank 9 for a defender man). `Friendly`: the lender is of the
// man's side. `BothMarked`: the square on the other side is marked as well.
template <bool Front, bool Friendly, bool BothMarked>
void neighbour_map(phase* p) {
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    if (!is_man(b)) continue;
    p->eff_kind[sq] = b & B_PC_MASK;
    const bool attacker = (b & B_HI) != 0;  // a neutral man counts as an attacker man
    const int front = attacker ? lend_tbl_up[sq] : lend_tbl_down[sq];
    const int back = attacker ? lend_tbl_down[sq] : lend_tbl_up[sq];
    const int lender = Front ? front : back;
    const int other = Front ? back : front;
    const std::uint8_t lends = (attacker == Friendly) ? B_HI : B_YO;
    if (lender != NOP && (p->board[lender] & lends)) p->eff_kind[sq] = p->board[lender] & B_PC_MASK;
    const std::uint8_t mark = neighbour_mark(lends);
    if (lender != NOP) p->effect[lender] |= mark;
    if (BothMarked && other != NOP) p->effect[other] |= mark;
  }
}

// ネコ鮮 (`Either` false) and ネコネコ鮮: the men of each run of adjacent squares of a file
// exchange their codes end for end. Under ネコ鮮 a run started by a man with the attacker
// bit goes on over such men, one started by a defender man over men with the defender
// bit; under ネコネコ鮮 over any men. The squares just outside a run carry the marks of
// the side whose drop there would join it.
template <bool Either>
void run_map(phase* p) {
  for (int base = 0; base < BOARD_SQUARES; base += 9) {
    int first = 0;
    while (first < 9) {
      const std::uint8_t b = p->board[base + first];
      if (!is_man(b)) {
        ++first;
        continue;
      }
      const std::uint8_t joins = Either ? B_OWNER_MASK : (b & B_HI) ? B_HI : B_YO;
      int last = first;
      while (last < 8 && (p->board[base + last + 1] & joins)) ++last;
      for (int r = first; r <= last; ++r) p->eff_kind[base + r] = p->board[base + first + last - r] & B_PC_MASK;
      const std::uint8_t mark = Either ? EF_HI_NEIGHBOUR | EF_YO_NEIGHBOUR : neighbour_mark(joins);
      if (first > 0) p->effect[base + first - 1] |= mark;
      if (last < 8) p->effect[base + last + 1] |= mark;
      first = last + 1;
    }
  }
}

}  // namespace

void xform_kinds_annan(phase* position) { neighbour_map<false, true, true>(position); }
void xform_kinds_anhoku(phase* position) { neighbour_map<true, true, true>(position); }
void xform_kinds_taimen(phase* position) { neighbour_map<true, false, false>(position); }
void xform_kinds_haimen(phase* position) { neighbour_map<false, false, false>(position); }
void xform_kinds_neko(phase* position) { run_map<false>(position); }
void xform_kinds_nekoneko(phase* position) { run_map<true>(position); }

// 点鏡: a man moves like the man on the point-mirrored square, whatever their sides; a man
// alone on its pair of squares, and the man on the centre square, keep their own codes.
void xform_kinds_point_mirror(phase* position) {
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = position->board[sq];
    if (!is_man(b)) continue;
    const std::uint8_t mirror = position->board[BOARD_SQUARES - 1 - sq];
    position->eff_kind[sq] = (is_man(mirror) ? mirror : b) & B_PC_MASK;
  }
}

}  // namespace tovu
