#include "moves/movability.h"

#include <cstdint>

#include "core/run_state.h"
#include "moves/handlers.h"
#include "moves/rule_hooks.h"
#include "moves/side.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

// Whether the man on `sq`, moving as `kind`, has a move that the side's acceptance test
// takes: the legality enumerator `walk` of its movement kind offers the candidates and
// stops at the first one accepted.
std::int32_t movable(phase* p, int sq, int kind, piece_test_fn walk) {
  TOVU_CHECK(sq >= 0 && sq < BOARD_SQUARES && kind >= 0 && kind < PIECE_CODES);
  move c = no_move_template;
  c.pc = p->board[sq] & B_PC_MASK;
  c.from = static_cast<std::uint8_t>(sq);
  c.kind = static_cast<std::uint8_t>(kind);
  return walk(p, &c) == 0 ? 1 : 0;
}

// The men of side S (a neutral man for both sides) that can move, and its hand. `Xform`:
// each man moves as the code of the kind map, whose handlers are used.
template <int S, bool Xform>
std::int32_t count_movable(phase* p) {
  if constexpr (Xform) {
    TOVU_CHECK(slot.xform_kinds != nullptr);
    slot.xform_kinds(p);
  }
  std::int32_t count = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    if (!(b & side<S>::own)) continue;
    if (!Xform) p->eff_kind[sq] &= B_PC_MASK;
    const int kind = Xform ? p->eff_kind[sq] & B_PC_MASK : b & B_PC_MASK;
    TOVU_CHECK(kind < PIECE_CODES && piece_records[kind] != nullptr);
    const piece& r = PIECE(kind);
    if (side<S>::movable_leap(r)(p, sq, kind) || side<S>::movable_ride(r)(p, sq, kind)) ++count;
  }
  const std::int16_t* hand = side<S>::own_hand(p);
  for (int i = 0; i < HAND_CODES && hand_pcs[i] != 0xff; ++i) count += hand[hand_pcs[i]];
  return count;
}

}  // namespace

#define TOVU_MOVABLE(name, walk) \
  std::int32_t name(phase* position, int sq, int kind) { return movable(position, sq, kind, walk); }

TOVU_MOVABLE(hi_movable_leap, hi_test_leap)
TOVU_MOVABLE(hi_movable_stepped_leap, hi_test_stepped_leap)
TOVU_MOVABLE(hi_movable_mao_leap, hi_test_mao_leap)
TOVU_MOVABLE(hi_movable_ride, hi_test_ride)
TOVU_MOVABLE(hi_movable_g_hop, hi_test_g_hop)
TOVU_MOVABLE(hi_movable_locust_hop, hi_test_locust_hop)
TOVU_MOVABLE(hi_movable_jump_hop, hi_test_jump_hop)
TOVU_MOVABLE(hi_movable_double_hop, hi_test_double_hop)
TOVU_MOVABLE(hi_movable_bent_hop, hi_test_bent_hop)
TOVU_MOVABLE(hi_movable_pao_jump, hi_test_pao_jump)
TOVU_MOVABLE(hi_movable_jump, hi_test_jump)
TOVU_MOVABLE(hi_movable_equi_hop, hi_test_equi_hop)
TOVU_MOVABLE(hi_movable_pao_locust_hop, hi_test_pao_locust_hop)
// The defender's count knows only leapers and riders; its other parts answer 0.
TOVU_MOVABLE(yo_movable_leap, yo_test_leap)
TOVU_MOVABLE(yo_movable_ride, yo_test_ride)

#undef TOVU_MOVABLE

std::int32_t hi_count_movable(phase* position) { return count_movable<0, false>(position); }
std::int32_t hi_count_movable_xform(phase* position) { return count_movable<0, true>(position); }
std::int32_t yo_count_movable(phase* position) { return count_movable<1, false>(position); }

}  // namespace tovu
