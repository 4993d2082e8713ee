#include "moves/family_moves.h"

#include <cstdint>
#include <cstring>

#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/emit.h"
#include "moves/handlers.h"
#include "moves/scan.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"
#include "pieces/piece_census.h"

namespace tovu {

namespace {

constexpr std::uint8_t END = 0xff;

// Frees a child that is no longer linked, with its position.
void discard(node* c) {
  phase_free(c->php);
  c->php = nullptr;
  node_free(c);
}

// The men of side S by their board byte: its own men (neutral men included).
template <int S>
bool own_man(std::uint8_t b) {
  return (b & side<S>::own) != 0;
}

// The handlers of the man on the origin of `m`, with the movement of `m->kind`, for side E.
template <int E>
void run_handlers(node* ndp, phase* php, move* m, int kind) {
  m->kind = static_cast<std::uint8_t>(kind);
  side<E>::gen_leap(PIECE(kind))(ndp, php, m);
  m->kind = static_cast<std::uint8_t>(kind);
  side<E>::gen_ride(PIECE(kind))(ndp, php, m);
}

// ---------------------------------------------------------------------------------------
// Messigny.

template <int S>
void gen_messigny_swap(node* ndp, phase* php, move* m) {
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = php->board[sq];
    if (sq == m->from || !(b & B_OWNER_MASK) || (b & B_PC_MASK) != m->pc) continue;
    m->to = static_cast<std::uint8_t>(sq);
    m->extra = 0;
    gen::make_variant(ndp, php, m, MV_EXCHANGE, 0, side<S>::make(), side<S>::validate_child());
  }
}

// The plain walk, with every man of the side offered its exchanges first.
template <int S>
void gen_moves_messigny(node* ndp, phase* php) {
  gen::walk_board<S>(ndp, php, [ndp, php](move* m) { gen_messigny_swap<S>(ndp, php, m); });
}

// ---------------------------------------------------------------------------------------
// All-in-Shogi.

// The emitters of side S's generation: its own men and hand as usual, the other side's men
// and hand made with their owner's make-move and judged as moves of side S.
template <int S>
void bind_all_in_emitters() {
  if (S == 0) {
    slot.hi_try_drop = hi_try_drop;
    slot.yo_try_drop = yo_try_drop_all_in;
    slot.hi_try_move = hi_try_move;
    slot.yo_try_move = yo_try_move_all_in;
    slot.yo_try_move_checking = yo_try_move_all_in;
  } else {
    slot.hi_try_drop = hi_try_drop_all_in;
    slot.yo_try_drop = yo_try_drop;
    slot.hi_try_move = hi_try_move_all_in;
    slot.yo_try_move = yo_try_move;
    slot.yo_try_move_checking = yo_try_move;
  }
}

template <int S>
void gen_moves_all_in(node* ndp, phase* php) {
  constexpr int O = 1 - S;
  bind_all_in_emitters<S>();
  move m = no_move_template;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = php->board[sq];
    if (b == 0) {
      m.to = static_cast<std::uint8_t>(sq);
      m.from = NOP;
      side<S>::gen_drops()(ndp, php, &m);
      m.to = static_cast<std::uint8_t>(sq);
      m.from = NOP;
      side<O>::gen_drops()(ndp, php, &m);
    } else if (own_man<S>(b) || own_man<O>(b)) {
      m.from = static_cast<std::uint8_t>(sq);
      m.pc = b & B_PC_MASK;
      if (own_man<S>(b)) {
        run_handlers<S>(ndp, php, &m, php->eff_kind[sq] & B_PC_MASK);
      } else {
        run_handlers<O>(ndp, php, &m, php->eff_kind[sq] & B_PC_MASK);
      }
    }
  }
  // Every child arose from a move of side S, whoever owned the man.
  for (node* c = ndp->next; c; c = c->sibling) {
    if (S == 0) {
      c->php->flags |= PF_HI_MOVED;
    } else {
      c->php->flags &= static_cast<std::uint8_t>(~PF_HI_MOVED);
    }
  }
}

// ---------------------------------------------------------------------------------------
// 天竺.

// The same move, whichever movement produced it.
bool same_move(const move& a, const move& b) {
  move x = a, y = b;
  x.kind = y.kind = 0;
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Whether a child between the head of the list and `c` makes the same move as `c`.
bool made_nearer_head(const node* head, const node* c) {
  for (const node* e = head; e != c; e = e->sibling) {
    if (same_move(e->php->mv, c->php->mv)) return true;
  }
  return false;
}

// A royal man of side S in check moves like each kind of the row of its checkers, or with
// its own movement when nothing checks it. The moves that two lent kinds share are made
// twice: of each the child made last stays, and the child count goes down with every one
// dropped. The kept children themselves are the list of the moves seen, so it holds every
// move the man has.
template <int S>
void gen_moves_tenjiku(node* ndp, phase* php) {
  TOVU_CHECK(php->depth < tenjiku_plies);
  const std::uint8_t* row = side<S>::enemy_checker_codes()[php->depth];
  bool lent = false;
  move m = no_move_template;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = php->board[sq];
    if (b == 0) {
      m.to = static_cast<std::uint8_t>(sq);
      m.from = NOP;
      side<S>::gen_drops()(ndp, php, &m);
      continue;
    }
    if (!own_man<S>(b)) continue;
    m.from = static_cast<std::uint8_t>(sq);
    m.pc = b & B_PC_MASK;
    if (royal_code(m.pc) && row[0] != END) {
      lent = true;
      for (int i = 0; i < TENJIKU_ROW && row[i] != END; ++i) run_handlers<S>(ndp, php, &m, row[i]);
    } else {
      run_handlers<S>(ndp, php, &m, m.pc);
    }
  }
  if (!lent) return;
  for (node** link = &ndp->next; *link;) {
    node* c = *link;
    if (royal_code(c->php->mv.pc) && made_nearer_head(ndp->next, c)) {
      *link = c->sibling;
      c->sibling = nullptr;
      --php->nchild;
      discard(c);
    } else {
      link = &c->sibling;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Take&Make.

// The movement of the captured man `kind` lent to the capturer on `sq`: side S's tables of
// that kind at that square are those of the captured man's side while the object lives.
template <int S>
class lent_movement {
 public:
  lent_movement(int kind, int sq) : kind_(kind), sq_(sq) {
    swap_entry(side<S>::leaps(kind), side<1 - S>::leaps(kind), saved_leap_);
    swap_entry(side<S>::rays(kind), side<1 - S>::rays(kind), saved_ray_);
    swap_entry(side<S>::aux(kind), side<1 - S>::aux(kind), saved_aux_);
  }
  ~lent_movement() {
    restore_entry(side<S>::leaps(kind_), saved_leap_);
    restore_entry(side<S>::rays(kind_), saved_ray_);
    restore_entry(side<S>::aux(kind_), saved_aux_);
  }
  lent_movement(const lent_movement&) = delete;
  lent_movement& operator=(const lent_movement&) = delete;

 private:
  template <typename T>
  void swap_entry(T* own, T* foe, T& saved) {
    if (!own) return;
    saved = own[sq_];
    own[sq_] = foe ? foe[sq_] : T{};
  }
  template <typename T>
  void restore_entry(T* own, T saved) {
    if (own) own[sq_] = saved;
  }
  int kind_, sq_;
  std::uint8_t* saved_leap_ = nullptr;
  std::uint8_t** saved_ray_ = nullptr;
  std::uint8_t** saved_aux_ = nullptr;
};

// The position after the take of child `ndq` of `parent`, which was not analysed: the
// enemy king stands where it stood; the own king is known only when it took.
template <int S>
void set_take_kings(const phase* parent, phase* taken) {
  if (S == 0) {
    taken->yo_king = parent->yo_king;
    if (taken->mv.pc == PC_OU) taken->hi_king = taken->mv.to;
  } else {
    taken->hi_king = parent->hi_king;
    if (taken->mv.pc == PC_OU) taken->yo_king = taken->mv.to;
  }
}

// The continuations of the take `ndq`, made as its children: the capturer moves on from the
// capture square with the captured man's movement.
template <int S>
void gen_continuations(const phase* parent, node* ndq) {
  phase* taken = ndq->php;
  set_take_kings<S>(parent, taken);
  move r = no_move_template;
  r.from = taken->mv.to;
  r.pc = taken->board[r.from] & B_PC_MASK;
  const int kind = taken->mv.cap;
  lent_movement<S> lend(kind, r.from);
  run_handlers<S>(ndq, taken, &r, kind);
}

// A continuation takes nothing, neither on its destination nor on the way.
bool quiet(const move& m) { return m.cap == 0xff && m.cap2 == 0xff; }

// Whether a child between the head of the list and the take `ndq` already makes the
// composite move of the take and the continuation `y`.
bool composite_made(const node* head, const node* ndq, const move& y) {
  const move& x = ndq->php->mv;
  const std::uint8_t promoted = (x.flags | y.flags) & MV_PROMOTE;
  for (const node* e = head; e != ndq; e = e->sibling) {
    const move& em = e->php->mv;
    if (em.pc == x.pc && em.from == x.from && em.sq2 == x.to && em.to == y.to && em.cap2 == x.cap &&
        (em.flags & MV_PROMOTE) == promoted) {
      return true;
    }
  }
  return false;
}

// Every take of the plain generation is completed by each of its continuations, which take
// its place in the child list as composite moves one ply below the node; a take without a
// continuation leaves no child.
template <int S>
void gen_moves_take_make(node* ndp, phase* php) {
  (S == 0 ? hi_gen_moves : yo_gen_moves)(ndp, php);
  for (node** link = &ndp->next; *link;) {
    node* ndq = *link;
    const move x = ndq->php->mv;
    if (x.cap == 0xff) {
      link = &ndq->sibling;
      continue;
    }
    gen_continuations<S>(php, ndq);
    node* y = ndq->next;
    ndq->next = nullptr;
    node* after = ndq;  // the composites follow the take
    while (y) {
      node* next = y->sibling;
      phase* yp = y->php;
      if (!quiet(yp->mv) || composite_made(ndp->next, ndq, yp->mv)) {
        discard(y);
      } else {
        move& ym = yp->mv;
        ym.pc = x.pc;
        ym.from = x.from;
        ym.cap2 = x.cap;
        ym.sq2 = x.to;
        ym.flags = static_cast<std::uint8_t>((ym.flags & ~MV_RECAPTURE) | (x.flags & (MV_PROMOTE | MV_RECAPTURE)));
        --yp->depth;
        y->depth = yp->depth;
        y->sibling = after->sibling;
        after->sibling = y;
        after = y;
        ++php->nchild;
      }
      y = next;
    }
    *link = ndq->sibling;
    ndq->sibling = nullptr;
    --php->nchild;
    if (after != ndq) link = &after->sibling;
    discard(ndq);
  }
}

// The Take&Make no-move tests. The men's moves come from the search generators (with moves
// that give no check kept), each part into a scratch parent: a quiet move counts, a take
// counts when the capturer can go on from the capture square with the captured man's
// movement without taking. The king-order test has each found move accepted by the side's
// acceptance test as well; the board-order test takes it as it is.

template <int S, bool KingOrder>
bool accepted(phase* p, move c, const move& found) {
  if (!KingOrder) return true;
  c.to = found.to;
  c.sq2 = found.sq2;
  c.flags = c.flags2 = 0;
  return side<S>::test_move()(p, &c) == 0;
}

template <int S, bool KingOrder>
bool take_goes_on(const phase* p, node* ndq) {
  node scratch{};
  gen_continuations<S>(p, ndq);
  scratch.next = ndq->next;
  ndq->next = nullptr;
  phase* taken = ndq->php;
  move r = no_move_template;
  r.from = taken->mv.to;
  r.pc = taken->board[r.from] & B_PC_MASK;
  r.kind = taken->mv.cap;
  bool found = false;
  for (node* y = scratch.next; y && !found; y = y->sibling) {
    found = quiet(y->php->mv) && accepted<S, KingOrder>(taken, r, y->php->mv);
  }
  free_node_queue(&scratch.next);
  return found;
}

template <int S, bool KingOrder>
bool man_has_move(phase* p, int sq, std::uint8_t b) {
  move m = no_move_template;
  m.from = static_cast<std::uint8_t>(sq);
  m.pc = b & B_PC_MASK;
  const int kind = p->eff_kind[sq] & B_PC_MASK;
  for (int part = 0; part < 2; ++part) {
    node scratch{};
    m.kind = static_cast<std::uint8_t>(kind);
    (part == 0 ? side<S>::gen_leap(PIECE(kind)) : side<S>::gen_ride(PIECE(kind)))(&scratch, p, &m);
    bool found = false;
    for (node* c = scratch.next; c && !found; c = c->sibling) {
      const move& cm = c->php->mv;
      if (cm.cap == 0xff) {
        move candidate = m;
        candidate.kind = static_cast<std::uint8_t>(kind);
        found = accepted<S, KingOrder>(p, candidate, cm);
      } else {
        found = take_goes_on<S, KingOrder>(p, c);
      }
    }
    free_node_queue(&scratch.next);
    if (found) return true;
  }
  return false;
}

template <int S, bool KingOrder>
int no_move_take_make(phase* p) {
  if (KingOrder && (cond_bits & COND_MGY)) {
    count_royal_pieces_with_hands(p);
    if (side<S>::own_royal_count() >= 2) return 0;
  }
  const std::int16_t nchild = p->nchild;
  const std::uint8_t mode = check_mode;
  check_mode = 0xff;
  const std::uint8_t* nearest = sq_order[side<S>::own_king(p)];
  int result = 1;
  for (int i = 0; i < BOARD_SQUARES && result; ++i) {
    const int sq = KingOrder ? nearest[i] : i;
    const std::uint8_t b = p->board[sq];
    if (b == 0) {
      move c = no_move_template;
      c.to = static_cast<std::uint8_t>(sq);
      const candidate_test_fn drops = KingOrder ? side<S>::test_drops() : (S == 0 ? hi_test_drops : yo_test_drops);
      if (drops(p, &c) == 0) result = 0;
    } else if (own_man<S>(b) && man_has_move<S, KingOrder>(p, sq, b)) {
      result = 0;
    }
  }
  check_mode = mode;
  p->nchild = nchild;
  return result;
}

}  // namespace

void hi_gen_messigny_swap(node* ndp, phase* php, move* mvp) { gen_messigny_swap<0>(ndp, php, mvp); }
void yo_gen_messigny_swap(node* ndp, phase* php, move* mvp) { gen_messigny_swap<1>(ndp, php, mvp); }

void hi_gen_moves_messigny(node* ndp, phase* php) { gen_moves_messigny<0>(ndp, php); }
void yo_gen_moves_messigny(node* ndp, phase* php) { gen_moves_messigny<1>(ndp, php); }
void hi_gen_moves_all_in(node* ndp, phase* php) { gen_moves_all_in<0>(ndp, php); }
void yo_gen_moves_all_in(node* ndp, phase* php) { gen_moves_all_in<1>(ndp, php); }
void hi_gen_moves_tenjiku(node* ndp, phase* php) { gen_moves_tenjiku<0>(ndp, php); }
void yo_gen_moves_tenjiku(node* ndp, phase* php) { gen_moves_tenjiku<1>(ndp, php); }
void hi_gen_moves_take_make(node* ndp, phase* php) { gen_moves_take_make<0>(ndp, php); }
void yo_gen_moves_take_make(node* ndp, phase* php) { gen_moves_take_make<1>(ndp, php); }

int hi_no_move_take_make(phase* position) { return no_move_take_make<0, true>(position); }
int yo_no_move_take_make(phase* position) { return no_move_take_make<1, true>(position); }
int hi_no_move_scan_take_make(phase* position) { return no_move_take_make<0, false>(position); }
int yo_no_move_scan_take_make(phase* position) { return no_move_take_make<1, false>(position); }

}  // namespace tovu
