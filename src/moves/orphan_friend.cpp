#include "moves/orphan_friend.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/run_state.h"
#include "moves/analyze.h"
#include "moves/emit.h"
#include "moves/handlers.h"
#include "moves/scan.h"
#include "pieces/piece.h"

namespace tovu {

orphan_entry** hi_orphan = nullptr;
orphan_entry** yo_orphan = nullptr;
orphan_entry** hi_friend = nullptr;
orphan_entry** yo_friend = nullptr;
int orphan_row = 0;
int friend_row = 0;
int orphan_friend_plies = 0;
std::int32_t analysis_mode = 0;

namespace {

constexpr std::uint8_t END = 0xff;

void clear_entry(orphan_entry& e) {
  e.pos = NOP;
  e.count = 0;
  std::memset(e.pcs, END, sizeof e.pcs);
}

// One list: the row pointers and the block of entries behind them.
void free_list(orphan_entry**& list) {
  if (list) std::free(list[0]);
  std::free(list);
  list = nullptr;
}

orphan_entry** make_list(int plies, int men, const char* area) {
  const std::size_t row = static_cast<std::size_t>(men) + 1;
  auto** list = static_cast<orphan_entry**>(std::calloc(static_cast<std::size_t>(plies), sizeof(orphan_entry*)));
  auto* block = static_cast<orphan_entry*>(std::calloc(static_cast<std::size_t>(plies) * row, sizeof(orphan_entry)));
  if (!list || !block) fatal_memory_error(area);
  for (std::size_t i = 0; i < static_cast<std::size_t>(plies) * row; ++i) clear_entry(block[i]);
  for (int d = 0; d < plies; ++d) list[d] = block + static_cast<std::size_t>(d) * row;
  return list;
}

// One ply's row of a list, with the check that fails when a man reached in the record pass
// has no entry.
struct men_list {
  orphan_entry* e;
  int n;  // entries for men; the end mark follows them
  const char* missing;
};

men_list row_of(orphan_entry** list, int n, int d, const char* missing) {
  TOVU_CHECK(list != nullptr && d >= 0 && d < orphan_friend_plies);
  return {list[d], n, missing};
}

template <int S>
men_list orphans_of(int d) {
  return S == 0 ? row_of(hi_orphan, orphan_row, d, "hi_orphan[php->depth][j].pos != NOP")
                : row_of(yo_orphan, orphan_row, d, "yo_orphan[php->depth][j].pos != NOP");
}

template <int S>
men_list friends_of(int d) {
  return S == 0 ? row_of(hi_friend, friend_row, d, "hi_friend[php->depth][j].pos != NOP")
                : row_of(yo_friend, friend_row, d, "yo_friend[php->depth][j].pos != NOP");
}

orphan_entry* find(const men_list& l, int sq) {
  for (int j = 0; j < l.n && l.e[j].pos != NOP; ++j) {
    if (l.e[j].pos == sq) return &l.e[j];
  }
  return nullptr;
}

// In the record pass every Orphan and Friend has its entry.
orphan_entry* recorded(const men_list& l, int sq) {
  orphan_entry* e = find(l, sq);
  if (!e) internal_check_failed(__FILE__, __LINE__, l.missing);
  return e;
}

// The entries in use, emptied for a new analysis.
void reset_row(const men_list& l) {
  for (int j = 0; j < l.n && l.e[j].pos != NOP; ++j) clear_entry(l.e[j]);
}

void register_man(const men_list& l, int sq) {
  int j = 0;
  while (j < l.n && l.e[j].pos != NOP) ++j;
  TOVU_CHECK(j < l.n);
  l.e[j].pos = static_cast<std::uint8_t>(sq);
}

int men_in(const men_list& l) {
  int j = 0;
  while (j < l.n && l.e[j].pos != NOP) ++j;
  return j;
}

int codes_in(const men_list& l) {
  int total = 0;
  for (int j = 0; j < l.n && l.e[j].pos != NOP; ++j) total += l.e[j].count;
  return total;
}

void add_code(orphan_entry* e, int code) {
  TOVU_CHECK(code >= 0 && code < PIECE_CODES);
  int k = 0;
  while (k < e->count && e->pcs[k] != code) ++k;
  if (k < e->count) return;
  TOVU_CHECK(k < MAX_ATTACK_PC);
  e->pcs[k] = static_cast<std::uint8_t>(code);
  ++e->count;
}

// `to` (and `also`, when given) take every code of `a` and `b`, in the order of used_pcs.
void share(const orphan_entry* a, const orphan_entry* b, orphan_entry* to, orphan_entry* also) {
  bool in[PIECE_CODES] = {};
  for (int k = 0; k < a->count; ++k) in[a->pcs[k]] = true;
  for (int k = 0; k < b->count; ++k) in[b->pcs[k]] = true;
  orphan_entry u;
  clear_entry(u);
  for (const std::uint8_t* c = used_pcs; *c != END; ++c) {
    if (in[*c]) u.pcs[u.count++] = *c;
  }
  for (orphan_entry* e : {to, also}) {
    if (!e) continue;
    std::memcpy(e->pcs, u.pcs, sizeof u.pcs);
    e->count = u.count;
  }
}

// The man on `sq`, moving with `kind`, reaches the man on `t`: the record pass lists `kind`
// for an enemy Orphan and a friendly Friend there, the propagation passes pass the codes
// on, and the record and final passes find a check. The check test answers 1 for a check
// (-1 when the other king was already attacked); the effect variant marks the check with
// `bits` and the line ray[0..n-1].
template <int S, bool Test>
int at_man(phase* p, int sq, int kind, int t, std::uint8_t bits, const std::uint8_t* ray, int n) {
  const std::uint8_t b = p->board[t];
  const int code = b & B_PC_MASK;
  const int mode = analysis_mode;
  const int d = p->depth;
  int result = 0;
  if (b & side<S>::enemy) {
    if ((mode == OF_RECORD || mode == OF_FINAL) && royal_code(code)) {
      if (Test) {
        p->check_state |= side<S>::enemy_checked;
        result = (p->check_state & side<S>::own_checked) ? -1 : 1;
      } else {
        p->check_state |= bits;
        for (int i = 0; i < n; ++i) p->effect[ray[i]] |= side<S>::enemy_check_line;
      }
    }
    if (code == role_pc.orphan_pc) {
      const men_list foes = orphans_of<1 - S>(d);
      if (mode == OF_RECORD) {
        add_code(recorded(foes, t), kind);
        if (b & side<S>::own) add_code(recorded(orphans_of<S>(d), t), kind);  // a neutral Orphan
      } else if (mode == OF_ORPHANS) {
        // Two Orphans attack each other: each moves like the other.
        orphan_entry* a = find(orphans_of<S>(d), sq);
        orphan_entry* e = find(foes, t);
        if (a && e) share(a, e, e, a);
      } else if (mode == OF_FRIENDS) {
        orphan_entry* a = find(friends_of<S>(d), sq);
        orphan_entry* e = find(foes, t);
        if (a && e) share(a, e, e, nullptr);
      }
    }
  }
  if ((b & side<S>::own) && code == role_pc.friend_pc) {
    const men_list mine = friends_of<S>(d);
    if (mode == OF_RECORD) {
      add_code(recorded(mine, t), kind);
    } else if (mode == OF_ORPHANS || mode == OF_FRIENDS) {
      orphan_entry* a = find(mode == OF_ORPHANS ? orphans_of<S>(d) : mine, sq);
      orphan_entry* e = find(mine, t);
      if (a && e && a != e) share(a, e, e, nullptr);
    }
  }
  return result;
}

// Leap part: every destination. The check test walks on after a check in the record pass,
// so that every man it reaches is listed.
template <int S, bool Test>
int leap_part(phase* p, int sq, int kind) {
  const int mode = analysis_mode;
  if (Test && mode != OF_RECORD && mode != OF_FINAL) return 0;
  int result = 0;
  for (const std::uint8_t* q = side<S>::leaps(kind)[sq]; *q != END; ++q) {
    if (*q == sq || !(p->board[*q] & B_OWNER_MASK)) continue;
    const int r = at_man<S, Test>(p, sq, kind, *q, side<S>::enemy_checked_contact, nullptr, 0);
    if (r < 0 || (r > 0 && mode == OF_FINAL)) return r;
    if (r > 0) result = r;
  }
  return result;
}

// Ride part: per ray the first square that is neither empty nor a pit.
template <int S, bool Test>
int ride_part(phase* p, int sq, int kind) {
  const int mode = analysis_mode;
  if (Test && mode != OF_RECORD && mode != OF_FINAL) return 0;
  int result = 0;
  for (std::uint8_t** ray = side<S>::rays(kind)[sq]; *ray; ++ray) {
    const std::uint8_t* r = *ray;
    int i = 0;
    while (r[i] != END && passable(p->board[r[i]])) ++i;
    if (r[i] == END || !(p->board[r[i]] & B_OWNER_MASK)) continue;
    const int res = at_man<S, Test>(p, sq, kind, r[i], side<S>::enemy_checked_blockable, r, i);
    if (res < 0 || (res > 0 && mode == OF_FINAL)) return res;
    if (res > 0) result = res;
  }
  return result;
}

// One man's handlers with the record and tables of `kind`: the effect pair, or the check
// pair. In the record pass both check parts run (each lists what it reaches); otherwise
// the ride part only when the leap part found nothing. The check result, 0 for effects.
template <int S, bool Analysis>
int run_man(phase* p, int sq, int kind) {
  const piece& r = PIECE(kind);
  if constexpr (Analysis) {
    side<S>::effect_leap(r)(p, sq, kind);
    side<S>::effect_ride(r)(p, sq, kind);
    return 0;
  } else {
    const int leap = side<S>::check_leap(r)(p, sq, kind);
    if (leap < 0 || (leap > 0 && analysis_mode != OF_RECORD)) return leap;
    const int ride = side<S>::check_ride(r)(p, sq, kind);
    return ride != 0 ? ride : leap;
  }
}

// The handlers of every man of a list, with each code it moves with (taken before the
// handlers run, which may add to it). True when a check pair answered -1.
template <int S, bool Analysis>
bool run_list(phase* p, const men_list& l) {
  for (int j = 0; j < l.n && l.e[j].pos != NOP; ++j) {
    const orphan_entry codes = l.e[j];
    for (int k = 0; k < codes.count; ++k) {
      if (run_man<S, Analysis>(p, codes.pos, codes.pcs[k]) < 0) return true;
    }
  }
  return false;
}

struct rows {
  men_list orphans[2], friends[2];
  bool have_orphans, have_friends;
};

// Powers passed on until nothing changes: an Orphan shares with an enemy Orphan it attacks
// and gives to a friendly Friend it observes; a Friend gives to an enemy Orphan it attacks
// and to a friendly Friend it observes. A pass runs only where such a pair can exist.
void propagate(phase* p, const rows& r) {
  int orphans[2], friends[2];
  for (int s = 0; s < 2; ++s) {
    orphans[s] = r.have_orphans ? men_in(r.orphans[s]) : 0;
    friends[s] = r.have_friends ? men_in(r.friends[s]) : 0;
  }
  const bool orphan_pass = (orphans[0] && orphans[1]) || (orphans[0] && friends[0]) || (orphans[1] && friends[1]);
  const bool friend_pass = (friends[0] && (orphans[1] || friends[0] >= 2)) || (friends[1] && (orphans[0] || friends[1] >= 2));
  if (!orphan_pass && !friend_pass) return;
  auto sum = [&] {
    int total = 0;
    for (int s = 0; s < 2; ++s) {
      if (r.have_orphans) total += codes_in(r.orphans[s]);
      if (r.have_friends) total += codes_in(r.friends[s]);
    }
    return total;
  };
  // Codes are only ever added, so the sum grows until it settles.
  for (int before = sum();;) {
    if (orphan_pass) {
      analysis_mode = OF_ORPHANS;
      run_list<0, true>(p, r.orphans[0]);
      run_list<1, true>(p, r.orphans[1]);
    }
    if (friend_pass) {
      analysis_mode = OF_FRIENDS;
      run_list<0, true>(p, r.friends[0]);
      run_list<1, true>(p, r.friends[1]);
    }
    const int after = sum();
    if (after == before) return;
    before = after;
  }
}

template <bool Analysis>
int orphan_friend_scan(phase* p) {
  if (Analysis) {
    ++analysis_scan_count;
    hi_piece_count = 0;
  } else {
    ++check_scan_count;
  }
  const int d = p->depth;
  const int orphan = role_pc.orphan_pc, fr = role_pc.friend_pc;
  rows r{};
  r.have_orphans = orphan != END;
  r.have_friends = fr != END;
  for (int s = 0; s < 2; ++s) {
    if (r.have_orphans) {
      r.orphans[s] = s == 0 ? orphans_of<0>(d) : orphans_of<1>(d);
      reset_row(r.orphans[s]);
    }
    if (r.have_friends) {
      r.friends[s] = s == 0 ? friends_of<0>(d) : friends_of<1>(d);
      reset_row(r.friends[s]);
    }
  }

  // The men that act with their own codes, in board order.
  std::uint8_t men[BOARD_SQUARES];
  int count = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    if (!(b & B_OWNER_MASK)) continue;
    const int code = b & B_PC_MASK;
    if (Analysis) {
      p->eff_kind[sq] &= B_PC_MASK;
      const bool royal = royal_code(code);
      if ((b & B_HI) && royal) p->hi_king = static_cast<std::uint8_t>(sq);
      if ((b & B_YO) && royal) p->yo_king = static_cast<std::uint8_t>(sq);
      if ((b & B_HI) && !royal) ++hi_piece_count;
    }
    if (code == orphan) {
      if (b & B_HI) register_man(r.orphans[0], sq);
      if (b & B_YO) register_man(r.orphans[1], sq);
    } else if (code == fr) {
      if (b & B_HI) register_man(r.friends[0], sq);
      if (b & B_YO) register_man(r.friends[1], sq);
    } else {
      men[count++] = static_cast<std::uint8_t>(sq);
    }
  }

  analysis_mode = OF_RECORD;
  for (int i = 0; i < count; ++i) {
    const int sq = men[i];
    const std::uint8_t b = p->board[sq];
    const int kind = b & B_PC_MASK;
    const std::uint8_t owner = b & B_OWNER_MASK;
    if (Analysis) {
      // A neutral man acts for both sides while a child is validated, else for the side to move.
      const bool both = owner == B_OWNER_MASK && validating;
      const bool hi = owner == B_HI || both || (owner == B_OWNER_MASK && !(p->flags & PF_HI_MOVED));
      const bool yo = owner == B_YO || both || (owner == B_OWNER_MASK && (p->flags & PF_HI_MOVED));
      if (hi) run_man<0, true>(p, sq, kind);
      if (yo) run_man<1, true>(p, sq, kind);
    } else {
      if ((owner & B_HI) && run_man<0, false>(p, sq, kind) < 0) return 0;
      if ((owner & B_YO) && run_man<1, false>(p, sq, kind) < 0) return 0;
    }
  }

  propagate(p, r);

  analysis_mode = OF_FINAL;
  if (r.have_orphans && (run_list<0, Analysis>(p, r.orphans[0]) || run_list<1, Analysis>(p, r.orphans[1]))) return 0;
  if (r.have_friends && (run_list<0, Analysis>(p, r.friends[0]) || run_list<1, Analysis>(p, r.friends[1]))) return 0;
  return 0;
}

// The board walk of the generation, an Orphan or a Friend moving with each code of its
// entry (none without one). Of the children that several codes give one move, the one made
// last stays.
template <int S>
void gen_moves_orphan_friend(node* ndp, phase* php) {
  node* const before = ndp->next;
  const int d = php->depth;
  move m = no_move_template;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = php->board[sq];
    if (b == 0) {
      m.to = static_cast<std::uint8_t>(sq);
      m.from = NOP;
      side<S>::gen_drops()(ndp, php, &m);
      continue;
    }
    if (!(b & side<S>::own)) continue;
    const int code = b & B_PC_MASK;
    m.from = static_cast<std::uint8_t>(sq);
    m.pc = static_cast<std::uint8_t>(code);
    if (code == role_pc.orphan_pc || code == role_pc.friend_pc) {
      const orphan_entry* e = orphan_friend_entry(S, code, d, sq);
      for (int k = 0; e && k < e->count; ++k) {
        const piece& r = PIECE(e->pcs[k]);
        m.kind = e->pcs[k];
        side<S>::gen_leap(r)(ndp, php, &m);
        m.kind = e->pcs[k];
        side<S>::gen_ride(r)(ndp, php, &m);
      }
    } else {
      m.kind = static_cast<std::uint8_t>(code);
      side<S>::gen_leap(PIECE(code))(ndp, php, &m);
      m.kind = static_cast<std::uint8_t>(code);
      side<S>::gen_ride(PIECE(code))(ndp, php, &m);
    }
  }
  auto same = [](const move& x, const move& y) {
    return x.pc == y.pc && x.from == y.from && x.to == y.to && ((x.flags ^ y.flags) & MV_PROMOTE) == 0;
  };
  for (node** link = &ndp->next; *link != before;) {
    node* c = *link;
    const move& mv = c->php->mv;
    const int code = mv.pc & B_PC_MASK;
    bool repeated = false;
    if (code == role_pc.orphan_pc || code == role_pc.friend_pc) {
      for (const node* e = ndp->next; e != c && !repeated; e = e->sibling) repeated = same(e->php->mv, mv);
    }
    if (!repeated) {
      link = &c->sibling;
      continue;
    }
    // The child leaves the count with the list.
    *link = c->sibling;
    c->sibling = nullptr;
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    --php->nchild;
  }
}

}  // namespace

void alloc_orphan_friend_lists(int plies, int orphans, int friends) {
  free_list(hi_orphan);
  free_list(yo_orphan);
  free_list(hi_friend);
  free_list(yo_friend);
  if (plies < 1) plies = 1;
  orphan_friend_plies = plies;
  orphan_row = orphans > 0 ? orphans : 0;
  friend_row = friends > 0 ? friends : 0;
  if (orphans >= 0) {
    hi_orphan = make_list(plies, orphan_row, "Orphan用利き駒保存配列領域");
    yo_orphan = make_list(plies, orphan_row, "Orphan用利き駒保存配列領域");
  }
  if (friends >= 0) {
    hi_friend = make_list(plies, friend_row, "Friend用利き駒保存配列領域");
    yo_friend = make_list(plies, friend_row, "Friend用利き駒保存配列領域");
  }
}

const orphan_entry* orphan_friend_entry(int side, int pc, int depth, int sq) {
  if (pc == role_pc.orphan_pc) return find(side == 0 ? orphans_of<0>(depth) : orphans_of<1>(depth), sq);
  if (pc == role_pc.friend_pc) return find(side == 0 ? friends_of<0>(depth) : friends_of<1>(depth), sq);
  return nullptr;
}

int scan_analysis_orphan_friend(phase* position) { return orphan_friend_scan<true>(position); }
int scan_check_state_orphan_friend(phase* position) { return orphan_friend_scan<false>(position); }

#define TOVU_ORPHAN_FRIEND_PAIR(part)                                                          \
  std::int32_t hi_analyze_##part##_orphan_friend(phase* position, int sq, int kind) {          \
    part##_part<0, false>(position, sq, kind);                                                 \
    return 0;                                                                                  \
  }                                                                                            \
  std::int32_t yo_analyze_##part##_orphan_friend(phase* position, int sq, int kind) {          \
    part##_part<1, false>(position, sq, kind);                                                 \
    return 0;                                                                                  \
  }                                                                                            \
  std::int32_t hi_check_##part##_orphan_friend(phase* position, int sq, int kind) {            \
    return part##_part<0, true>(position, sq, kind);                                           \
  }                                                                                            \
  std::int32_t yo_check_##part##_orphan_friend(phase* position, int sq, int kind) {            \
    return part##_part<1, true>(position, sq, kind);                                           \
  }

TOVU_ORPHAN_FRIEND_PAIR(leap)
TOVU_ORPHAN_FRIEND_PAIR(ride)

#undef TOVU_ORPHAN_FRIEND_PAIR

void hi_gen_moves_orphan_friend(node* ndp, phase* php) { gen_moves_orphan_friend<0>(ndp, php); }
void yo_gen_moves_orphan_friend(node* ndp, phase* php) { gen_moves_orphan_friend<1>(ndp, php); }

}  // namespace tovu
