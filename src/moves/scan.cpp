#include "moves/scan.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/analyze.h"
#include "moves/handlers.h"
#include "moves/rule_hooks.h"
#include "pieces/move_table.h"

namespace tovu {

std::int64_t analysis_scan_count = 0;
std::int64_t check_scan_count = 0;
std::int32_t hi_piece_count = 0;
std::uint8_t (*hi_tenjiku_checkers)[TENJIKU_ROW] = nullptr;
std::uint8_t (*yo_tenjiku_checkers)[TENJIKU_ROW] = nullptr;
std::int32_t tenjiku_plies = 0;

std::int32_t get_hi_piece_count() { return hi_piece_count; }

void alloc_tenjiku_checkers(int plies) {
  if (plies < 1) plies = 1;
  if (plies > tenjiku_plies) {
    auto* hi = static_cast<std::uint8_t(*)[TENJIKU_ROW]>(std::calloc(static_cast<std::size_t>(plies), TENJIKU_ROW));
    auto* yo = static_cast<std::uint8_t(*)[TENJIKU_ROW]>(std::calloc(static_cast<std::size_t>(plies), TENJIKU_ROW));
    if (!hi || !yo) fatal_memory_error("天竺用王手駒保存配列領域");
    std::free(hi_tenjiku_checkers);
    std::free(yo_tenjiku_checkers);
    hi_tenjiku_checkers = hi;
    yo_tenjiku_checkers = yo;
    tenjiku_plies = plies;
  }
  std::memset(hi_tenjiku_checkers, 0xff, static_cast<std::size_t>(tenjiku_plies) * TENJIKU_ROW);
  std::memset(yo_tenjiku_checkers, 0xff, static_cast<std::size_t>(tenjiku_plies) * TENJIKU_ROW);
}

namespace {

constexpr std::uint32_t RAY_KINDS = 0x8ff0300;  // Shan, riders and hoppers, Rose, RoseLion

// One man's effect handlers, with the record and tables of `kind`.
template <int S>
void effects(phase* p, int sq, int kind) {
  const piece& r = PIECE(kind);
  side<S>::effect_leap(r)(p, sq, kind);
  side<S>::effect_ride(r)(p, sq, kind);
}

// The same, true as soon as a handler finds an Isardam violation.
template <int S>
bool effects_isardam(phase* p, int sq, int kind) {
  const piece& r = PIECE(kind);
  side<S>::effect_leap(r)(p, sq, kind);
  if (p->flags & PF_ISARDAM) return true;
  side<S>::effect_ride(r)(p, sq, kind);
  return (p->flags & PF_ISARDAM) != 0;
}

// One man's check pair: the ride part only when the leap part found nothing.
template <int S>
int checks(phase* p, int sq, int kind) {
  const piece& r = PIECE(kind);
  int res = side<S>::check_leap(r)(p, sq, kind);
  if (res == 0) res = side<S>::check_ride(r)(p, sq, kind);
  return res;
}

// Handlers of either kind, by the scan that calls them; the check result or 0.
template <int S, bool Analysis>
int run(phase* p, int sq, int kind) {
  if constexpr (Analysis) {
    effects<S>(p, sq, kind);
    return 0;
  } else {
    return checks<S>(p, sq, kind);
  }
}

bool royal_man(std::uint8_t b) { return royal_code(b & B_PC_MASK); }

// The squares that a man's leap lists and rays can ever reach, per side, code and square.
// A man whose handlers are the plain ones (or none) only marks a check when an enemy royal
// man stands on one of them, so a pass may leave out a man that reaches none.
square_mask plain_reach[2][PIECE_CODES][BOARD_SQUARES];
// Per side and code: the effect, resp. check, handlers are the plain ones (or none).
bool plain_effects[2][PIECE_CODES];
bool plain_checks[2][PIECE_CODES];
// Per code: the attacker's check handlers are the plain ones for the same parts as its
// effect handlers, so that both find a royal man on the same squares.
bool hi_checks_as_effects[PIECE_CODES];
// Every code with a record has the plain defender effect, resp. check, handlers: with no
// royal man of the attacker's, no defender man marks anything.
bool yo_effects_all_plain = false;
bool yo_checks_all_plain = false;
// Every code with a record has hi_checks_as_effects.
bool hi_checks_all_alike = false;
// Bit c: code c is a royal man's (read from the records with the tables above).
std::uint64_t royal_codes = 0;
// Per square K: B_HI on each square from which a man of the attacker's with a record can
// reach K by the plain handlers' lists (every square when some code has other handlers).
std::uint8_t hi_reach_zone[BOARD_SQUARES][88];
std::uint32_t plain_reach_generation = ~std::uint32_t{0};

constexpr std::uint8_t END = 0xff;

// Per king square K and square S: the codes whose plain leap part lands on K from S, and
// those whose plain ray from S runs onto K, with the step of that line from S toward K.
struct reach_onto {
  std::uint64_t leap = 0, ride = 0;
};
reach_onto hi_reach_onto[BOARD_SQUARES][BOARD_SQUARES];
std::int8_t hi_step_onto[BOARD_SQUARES][BOARD_SQUARES];
// The tables above tell exactly which men reach a king: every code with a record has the
// plain effect handlers (or none), and every plain ray is a straight line of single steps.
bool reach_onto_exact = false;

template <int S>
bool plain_effect_handlers(const piece& r) {
  const piece_query_fn nop = handler_nop;
  const piece_query_fn l = side<S>::effect_leap(r), d = side<S>::effect_ride(r);
  return (l == side<S>::plain_effect_leap || l == nop) && (d == side<S>::plain_effect_ride || d == nop);
}

template <int S>
bool plain_check_handlers(const piece& r) {
  const piece_query_fn none = hook_return0;
  const piece_query_fn l = side<S>::check_leap(r), d = side<S>::check_ride(r);
  return (l == side<S>::plain_check_leap || l == none) && (d == side<S>::plain_check_ride || d == none);
}

bool hi_checks_like_effects(const piece& r) {
  using f = side<0>;
  if (!plain_effect_handlers<0>(r) || !plain_check_handlers<0>(r)) return false;
  return (f::effect_leap(r) == f::plain_effect_leap) == (f::check_leap(r) == f::plain_check_leap) &&
         (f::effect_ride(r) == f::plain_effect_ride) == (f::check_ride(r) == f::plain_check_ride);
}

}  // namespace

bool plain_movement_handlers(const piece& p) {
  return plain_effect_handlers<0>(p) && plain_effect_handlers<1>(p) && plain_check_handlers<0>(p) &&
         plain_check_handlers<1>(p);
}

namespace {

void add_reach_list(square_mask& r, const std::uint8_t* list) {
  for (; list && *list != END; ++list)
    if (*list < BOARD_SQUARES) r.add(*list);
}

// Only the parts with a plain handler: their tables are the lists those handlers walk (the
// tables of other movement kinds are laid out differently).
template <int S>
void build_plain_reach_of(int pc) {
  std::uint8_t** leaps = nullptr;
  std::uint8_t*** rays = nullptr;
  if (piece_records[pc]) {
    const piece& r = PIECE(pc);
    using f = side<S>;
    if (f::effect_leap(r) == f::plain_effect_leap || f::check_leap(r) == f::plain_check_leap) leaps = f::leaps(pc);
    if (f::effect_ride(r) == f::plain_effect_ride || f::check_ride(r) == f::plain_check_ride) rays = f::rays(pc);
  }
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    square_mask r;
    if (leaps) add_reach_list(r, leaps[sq]);
    if (rays)
      for (std::uint8_t** ray = rays[sq]; ray && *ray; ++ray) add_reach_list(r, *ray);
    plain_reach[S][pc][sq] = r;
  }
}

// The step of `ray` of a man on `sq`, when the ray is a straight line of single steps
// from `sq` on; 0 otherwise.
int step_of_ray(int sq, const std::uint8_t* ray) {
  if (ray[0] >= BOARD_SQUARES) return 0;
  const int df = ray[0] / 9 - sq / 9, dr = ray[0] % 9 - sq % 9;
  if (df < -1 || df > 1 || dr < -1 || dr > 1) return 0;
  int f = sq / 9, r = sq % 9;
  for (const std::uint8_t* q = ray; *q != END; ++q) {
    f += df;
    r += dr;
    if (f < 0 || f > 8 || r < 0 || r > 8 || *q != f * 9 + r) return 0;
  }
  return df * 9 + dr;
}

void build_reach_onto() {
  std::memset(hi_reach_onto, 0, sizeof hi_reach_onto);
  std::memset(hi_step_onto, 0, sizeof hi_step_onto);
  bool exact = true;
  using f = side<0>;
  for (int pc = 0; pc < PIECE_CODES && exact; ++pc) {
    if (!piece_records[pc]) continue;
    if (!plain_effects[0][pc]) {
      exact = false;
      break;
    }
    const piece& r = PIECE(pc);
    const std::uint64_t bit = std::uint64_t{1} << pc;
    std::uint8_t** const leaps = f::effect_leap(r) == f::plain_effect_leap ? f::leaps(pc) : nullptr;
    std::uint8_t*** const rays = f::effect_ride(r) == f::plain_effect_ride ? f::rays(pc) : nullptr;
    for (int sq = 0; sq < BOARD_SQUARES && exact; ++sq) {
      for (const std::uint8_t* d = leaps ? leaps[sq] : nullptr; d && *d != END; ++d) {
        if (*d != sq && *d < BOARD_SQUARES) hi_reach_onto[*d][sq].leap |= bit;
      }
      for (std::uint8_t** ray = rays ? rays[sq] : nullptr; ray && *ray; ++ray) {
        const int step = step_of_ray(sq, *ray);
        if (step == 0) {
          exact = false;
          break;
        }
        for (const std::uint8_t* q = *ray; *q != END; ++q) {
          hi_reach_onto[*q][sq].ride |= bit;
          hi_step_onto[*q][sq] = static_cast<std::int8_t>(step);
        }
      }
    }
  }
  reach_onto_exact = exact;
}

void refresh_plain_reach() {
  if (plain_reach_generation == movement_generation) return;
  for (int pc = 0; pc < PIECE_CODES; ++pc) {
    build_plain_reach_of<0>(pc);
    build_plain_reach_of<1>(pc);
    const piece* r = piece_records[pc];
    plain_effects[0][pc] = r && plain_effect_handlers<0>(*r);
    plain_effects[1][pc] = r && plain_effect_handlers<1>(*r);
    plain_checks[0][pc] = r && plain_check_handlers<0>(*r);
    plain_checks[1][pc] = r && plain_check_handlers<1>(*r);
    hi_checks_as_effects[pc] = r && hi_checks_like_effects(*r);
  }
  static_assert(PIECE_CODES <= 64);
  royal_codes = 0;
  yo_effects_all_plain = yo_checks_all_plain = hi_checks_all_alike = true;
  for (int pc = 0; pc < PIECE_CODES; ++pc) {
    if (!piece_records[pc]) continue;
    if (royal_code(pc)) royal_codes |= std::uint64_t{1} << pc;
    yo_effects_all_plain = yo_effects_all_plain && plain_effects[1][pc];
    yo_checks_all_plain = yo_checks_all_plain && plain_checks[1][pc];
    hi_checks_all_alike = hi_checks_all_alike && hi_checks_as_effects[pc];
  }
  bool all = false;
  std::memset(hi_reach_zone, 0, sizeof hi_reach_zone);
  for (int pc = 0; pc < PIECE_CODES && !all; ++pc) {
    if (!piece_records[pc]) continue;
    if (!plain_effects[0][pc]) {
      all = true;
      break;
    }
    for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
      const square_mask& r = plain_reach[0][pc][sq];
      for (int k = 0; k < BOARD_SQUARES; ++k) {
        if (r.has(k)) hi_reach_zone[k][sq] = B_HI;
      }
    }
  }
  if (all) {
    for (auto& z : hi_reach_zone) std::memset(z, B_HI, BOARD_SQUARES);
  }
  build_reach_onto();
  plain_reach_generation = movement_generation;
}

// True when the man of side S on `sq` can leave nothing in this pass.
template <int S, bool Analysis>
bool reaches_no_royal(const square_mask (&royals)[2], int sq, int kind) {
  if (!(Analysis ? plain_effects[S][kind] : plain_checks[S][kind])) return false;
  return !plain_reach[S][kind][sq].meets(royals[S]);
}

// Returns whether the man is royal.
bool record_man(phase* p, int sq, std::uint8_t b) {
  const bool royal = royal_man(b);
  if (b & B_HI) {
    if (royal) p->hi_king = static_cast<std::uint8_t>(sq);
    if (!(b & B_YO) && !royal) ++hi_piece_count;
  }
  if ((b & B_YO) && royal) p->yo_king = static_cast<std::uint8_t>(sq);
  return royal;
}

// 駒全マネ禁: the man belongs to the side to move and has the code that was just moved.
bool mimic_skipped(const phase* p, std::uint8_t b) {
  if ((b & B_PC_MASK) != p->mv.pc) return false;
  const std::uint8_t owner = b & B_OWNER_MASK;
  if (owner == B_HI) return !(p->flags & PF_HI_MOVED);
  if (owner == B_YO) return (p->flags & PF_HI_MOVED) != 0;
  return true;
}

// The men a pass visits, in board order, with their board bytes, and the royal squares.
// Record: the analysis also notes the kings and the attacker's man count and resets the
// kind map of each man. The board is read eight squares at a time.
template <bool NoMimic, bool Record>
int gather_men(phase* p, std::uint8_t (&men)[BOARD_SQUARES], std::uint8_t (&bytes)[BOARD_SQUARES],
               square_mask (&royals)[2]) {
  static_assert(B_OWNER_MASK == 0xc0 && B_HI == 0x80 && B_YO == 0x40);
  const std::uint64_t royal_set = royal_codes;
  int count = 0;
  int hi_men = 0;
  std::uint8_t hi_king = p->hi_king, yo_king = p->yo_king;
  square_mask r0 = royals[0], r1 = royals[1];
  auto visit = [&](int sq, std::uint8_t b) {
    const bool royal = (royal_set >> (b & B_PC_MASK)) & 1;
    if (royal) {
      if (b & B_HI) hi_king = static_cast<std::uint8_t>(sq);
      if (b & B_YO) yo_king = static_cast<std::uint8_t>(sq);
      if (b & side<0>::enemy) r0.add(sq);
      if (b & side<1>::enemy) r1.add(sq);
    } else if ((b & B_OWNER_MASK) == B_HI) {
      ++hi_men;
    }
    if (NoMimic && mimic_skipped(p, b)) return;
    men[count] = static_cast<std::uint8_t>(sq);
    bytes[count++] = b;
  };
  int sq = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; sq + 8 <= BOARD_SQUARES; sq += 8) {
      std::uint64_t w;
      std::memcpy(&w, p->board + sq, sizeof w);
      // Bit 7 of each byte: either owner bit of that square.
      const std::uint64_t occupied = (w | (w << 1)) & 0x8080808080808080ULL;
      if (!occupied) continue;
      if constexpr (Record) {
        std::uint64_t k;
        std::memcpy(&k, p->eff_kind + sq, sizeof k);
        k &= ~(occupied | (occupied >> 1));
        std::memcpy(p->eff_kind + sq, &k, sizeof k);
      }
      for (std::uint64_t m = occupied; m; m &= m - 1) {
        const int bit = std::countr_zero(m);
        visit(sq + bit / 8, static_cast<std::uint8_t>(w >> (bit - 7)));
      }
    }
  }
  for (; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    if (!(b & B_OWNER_MASK)) continue;
    if constexpr (Record) p->eff_kind[sq] &= B_PC_MASK;
    visit(sq, b);
  }
  if constexpr (Record) {
    p->hi_king = hi_king;
    p->yo_king = yo_king;
    hi_piece_count += hi_men;
  }
  royals[0] = r0;
  royals[1] = r1;
  return count;
}

// After attacker_checks_royal(p, king) gave 0 or 1, every attacker man below `hi_done` has
// the plain handlers and was run or marks nothing: the squares below which the passes
// leave the attacker's men out, 0 unless `king` holds the one royal man that the
// attacker's men can take. Their effect marks only add bits, so running them again
// changes nothing.
int hi_known_below(const square_mask& royals, int king, int hi_done) {
  if (king < 0 || king >= BOARD_SQUARES) return 0;
  square_mask only;
  only.add(king);
  return royals.lo == only.lo && royals.hi == only.hi ? hi_done : 0;
}

// The first of the men in board order that a pass must look at: with no royal man of the
// attacker's and only plain defender handlers, those below `known`.
int first_open_man(const std::uint8_t* men, int count, const square_mask& hi_royals, bool yo_plain, int known) {
  if (known == 0 || hi_royals.lo != 0 || hi_royals.hi != 0 || !yo_plain) return 0;
  int i = 0;
  while (i < count && men[i] < known) ++i;
  return i;
}

// The default passes. NoMimic skips the men of the code that was just moved; the attacker's
// men below `king`'s hi_known_below are not run again.
template <bool NoMimic>
int analysis_pass(phase* p, int king = NOP, int hi_done = 0) {
  ++analysis_scan_count;
  hi_piece_count = 0;
  refresh_plain_reach();
  square_mask royals[2];
  std::uint8_t men[BOARD_SQUARES], bytes[BOARD_SQUARES];
  const int count = gather_men<NoMimic, true>(p, men, bytes, royals);
  const int known = hi_known_below(royals[0], king, hi_done);
  for (int i = first_open_man(men, count, royals[1], yo_effects_all_plain, known); i < count; ++i) {
    const int sq = men[i];
    const std::uint8_t b = bytes[i];
    const int kind = b & B_PC_MASK;
    if ((b & B_HI) && sq >= known && !reaches_no_royal<0, true>(royals, sq, kind)) effects<0>(p, sq, kind);
    if ((b & B_YO) && !reaches_no_royal<1, true>(royals, sq, kind)) effects<1>(p, sq, kind);
  }
  return 0;
}

template <bool NoMimic>
int check_pass(phase* p, int king = NOP, int hi_done = 0) {
  ++check_scan_count;
  refresh_plain_reach();
  square_mask royals[2];
  std::uint8_t men[BOARD_SQUARES], bytes[BOARD_SQUARES];
  const int count = gather_men<NoMimic, false>(p, men, bytes, royals);
  const int known = hi_known_below(royals[0], king, hi_done);
  const int first = hi_checks_all_alike ? first_open_man(men, count, royals[1], yo_checks_all_plain, known) : 0;
  for (int i = first; i < count; ++i) {
    const int sq = men[i];
    const std::uint8_t b = bytes[i];
    const int kind = b & B_PC_MASK;
    if ((b & B_HI) && !(sq < known && hi_checks_as_effects[kind]) && !reaches_no_royal<0, false>(royals, sq, kind) &&
        checks<0>(p, sq, kind) < 0) {
      return 0;
    }
    if ((b & B_YO) && !reaches_no_royal<1, false>(royals, sq, kind) && checks<1>(p, sq, kind) < 0) return 0;
  }
  return 0;
}

// The men of one side that a pass visits: an attacker or a defender man, not neutral.
int side_of(std::uint8_t b) {
  const std::uint8_t owner = b & B_OWNER_MASK;
  return owner == B_HI ? 0 : owner == B_YO ? 1 : -1;
}

// Effect handlers of every attacker and defender man; Xform reads the kind map.
template <bool Xform>
void effects_pass(phase* p) {
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    const int s = side_of(b);
    if (s < 0) continue;
    if (!Xform) p->eff_kind[sq] &= B_PC_MASK;
    const int kind = Xform ? p->eff_kind[sq] : b & B_PC_MASK;
    if (s == 0) {
      effects<0>(p, sq, kind);
    } else {
      effects<1>(p, sq, kind);
    }
  }
}

// Check pairs of the attacker and defender men whose square passes `selected`, with the
// early stop.
template <bool Xform, typename Selected>
void checks_pass(phase* p, Selected selected) {
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    const int s = side_of(b);
    if (s < 0 || !selected(sq)) continue;
    const int kind = Xform ? p->eff_kind[sq] : b & B_PC_MASK;
    if ((s == 0 ? checks<0>(p, sq, kind) : checks<1>(p, sq, kind)) < 0) return;
  }
}

void clear_effect_bits(phase* p, std::uint8_t keep) {
  for (std::uint8_t& e : p->effect) e &= keep;
}

// The transformation analysis; Isardam returns -1 at the first violation instead of
// skipping the men of a mimicked code.
template <bool Isardam>
int xform_analysis(phase* p) {
  ++analysis_scan_count;
  hi_piece_count = 0;
  slot.xform_kinds(p);
  const bool mimic = !Isardam && (cond_bits & COND_MK) && p->depth >= 1;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    const int s = side_of(b);
    if (s < 0) continue;
    record_man(p, sq, b);
    if (mimic && mimic_skipped(p, b)) continue;
    const int kind = p->eff_kind[sq];
    if (Isardam) {
      if (s == 0 ? effects_isardam<0>(p, sq, kind) : effects_isardam<1>(p, sq, kind)) return -1;
    } else if (s == 0) {
      effects<0>(p, sq, kind);
    } else {
      effects<1>(p, sq, kind);
    }
  }
  return 0;
}

// Madrasi marks around the checkers of one side.
template <int S>
void mark_checkers(phase* p) {
  const std::int32_t n = side<S>::check_pos_idx();
  for (std::int32_t i = 0; i < n && i < MAX_CHECK_POS; ++i) {
    const int s = side<S>::check_pos()[i];
    const int c = p->board[s] & B_PC_MASK;
    const std::uint32_t mt = PIECE(c).move_type;
    const bool paralysed = (p->effect[s] & EF_PARALYSED) != 0;
    if (!paralysed && (mt & (MT_LEAP | MT_LION))) {
      for (const std::uint8_t* d = side<S>::leaps(c)[s]; *d != 0xff; ++d) p->effect[*d] |= side<S>::own_lender;
    }
    if (!(mt & RAY_KINDS)) continue;
    const std::uint8_t mark = paralysed ? side<S>::own_neighbour : side<S>::own_lender;
    for (std::uint8_t** ray = side<S>::rays(c)[s]; *ray; ++ray) {
      for (const std::uint8_t* q = *ray; *q != 0xff && passable(p->board[*q]); ++q) p->effect[*q] |= mark;
    }
  }
}

template <bool Xform>
int madrasi_analysis(phase* p) {
  hi_check_pos_idx = yo_check_pos_idx = 0;
  if (Xform) {
    xform_analysis<false>(p);
  } else {
    analysis_pass<false>(p);
  }
  p->check_state = 0;
  madrasi_paralysis(p);
  hi_check_pos_idx = yo_check_pos_idx = 0;
  hi_piece_count = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    const int s = side_of(b);
    if (s < 0 || (p->effect[sq] & EF_PARALYSED)) continue;
    const int kind = Xform ? p->eff_kind[sq] : b & B_PC_MASK;
    if (s == 0) {
      if (!royal_man(b)) ++hi_piece_count;
      effects<0>(p, sq, kind);
    } else {
      effects<1>(p, sq, kind);
    }
  }
  return 0;
}

template <bool Xform>
int madrasi_check(phase* p) {
  ++check_scan_count;
  hi_check_pos_idx = yo_check_pos_idx = 0;
  if (Xform) slot.xform_kinds(p);
  effects_pass<Xform>(p);
  p->check_state = 0;
  madrasi_paralysis(p);
  hi_check_pos_idx = yo_check_pos_idx = 0;
  checks_pass<Xform>(p, [p](int sq) { return !(p->effect[sq] & EF_PARALYSED); });
  return 0;
}

template <bool Xform>
int violation(phase* p) {
  if (Xform) slot.xform_kinds(p);
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    const int s = side_of(b);
    if (s < 0) continue;
    if (!Xform) p->eff_kind[sq] &= B_PC_MASK;
    const int kind = Xform ? p->eff_kind[sq] : b & B_PC_MASK;
    if (s == 0 ? effects_isardam<0>(p, sq, kind) : effects_isardam<1>(p, sq, kind)) return -1;
  }
  return 0;
}

template <bool Xform>
int isardam_check(phase* p) {
  ++analysis_scan_count;
  if (violation<Xform>(p) != 0) return -1;
  p->check_state = 0;
  checks_pass<Xform>(p, [](int) { return true; });
  return 0;
}

// Patrol: a man acts only while observed; Lortap: only while not.
bool patrol_selected(const phase* p, int sq, bool lortap) {
  return ((p->effect[sq] & EF_OBSERVED) != 0) != lortap;
}

// 天竺 rows: the first free entry takes a code not yet listed; a full row keeps its ten.
void row_add(std::uint8_t* row, int code) {
  for (int i = 0; i < TENJIKU_ROW; ++i) {
    if (row[i] == code) return;
    if (row[i] == 0xff) {
      row[i] = static_cast<std::uint8_t>(code);
      return;
    }
  }
}

void row_clear(std::uint8_t* row) {
  for (int i = 0; i < TENJIKU_ROW && row[i] != 0xff; ++i) row[i] = 0xff;
}

// A royal man's handlers with each code of `row`, or with its own code when the row is
// empty; the first check result below 0.
template <int S, bool Analysis>
int run_acquired(phase* p, int sq, const std::uint8_t* row, int own) {
  if (row[0] == 0xff) return run<S, Analysis>(p, sq, own);
  for (int i = 0; i < TENJIKU_ROW && row[i] != 0xff; ++i) {
    if (run<S, Analysis>(p, sq, row[i]) < 0) return -1;
  }
  return 0;
}

template <bool Analysis>
int tenjiku_scan(phase* p) {
  const int d = p->depth;
  TOVU_CHECK(d < tenjiku_plies);
  std::uint8_t* const hi_row = hi_tenjiku_checkers[d];
  std::uint8_t* const yo_row = yo_tenjiku_checkers[d];
  row_clear(hi_row);
  row_clear(yo_row);
  if (Analysis) {
    ++analysis_scan_count;
    hi_piece_count = 0;
  } else {
    ++check_scan_count;
  }
  int hi_royal = NOP, yo_royal = NOP;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    const int s = side_of(b);
    if (s < 0) continue;
    p->eff_kind[sq] &= B_PC_MASK;
    const int pc = b & B_PC_MASK;
    if (royal_code(pc)) {
      (s == 0 ? hi_royal : yo_royal) = sq;
      if (Analysis) (s == 0 ? p->hi_king : p->yo_king) = static_cast<std::uint8_t>(sq);
      continue;
    }
    const std::uint8_t bit = s == 0 ? CS_YO_CHECKED : CS_HI_CHECKED;
    const std::uint8_t saved = p->check_state;
    p->check_state &= static_cast<std::uint8_t>(~bit);
    int res;
    if (s == 0) {
      if (Analysis) ++hi_piece_count;
      res = run<0, Analysis>(p, sq, pc);
    } else {
      res = run<1, Analysis>(p, sq, pc);
    }
    if (p->check_state & bit) row_add(s == 0 ? hi_row : yo_row, pc);
    p->check_state |= saved;
    if (res < 0) return 0;
  }
  if (hi_royal != NOP) {
    const int own = p->board[hi_royal] & B_PC_MASK;
    const std::uint8_t saved = p->check_state;
    p->check_state &= static_cast<std::uint8_t>(~CS_YO_CHECKED);
    const int res = run_acquired<0, Analysis>(p, hi_royal, yo_row, own);
    if (p->check_state & CS_YO_CHECKED) row_add(hi_row, own);
    p->check_state |= saved;
    if (res < 0) return 0;
  }
  if (yo_royal != NOP) {
    const int own = p->board[yo_royal] & B_PC_MASK;
    const std::uint8_t saved = p->check_state;
    p->check_state &= static_cast<std::uint8_t>(~CS_HI_CHECKED);
    int res = run_acquired<1, Analysis>(p, yo_royal, hi_row, own);
    if (res >= 0 && (p->check_state & CS_HI_CHECKED) && hi_royal != NOP) {
      res = run<0, Analysis>(p, hi_royal, p->board[hi_royal] & B_PC_MASK);
    }
    p->check_state |= saved;
  }
  return 0;
}

}  // namespace

int madrasi_paralysis(phase* position) {
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    position->effect[sq] &= 0x1f;
    if (position->effect[sq] & EF_PARALYSED) position->eff_kind[sq] = PC_ROCK;
  }
  mark_checkers<0>(position);
  mark_checkers<1>(position);
  return 0;
}

int isardam_violation(phase* position) { return violation<false>(position); }
int isardam_violation_xform(phase* position) { return violation<true>(position); }

namespace {

// The attacker's men on the squares of `zone`, in square order, each given to
// check_from(square, byte) until one answers other than 0; that answer, or 0.
template <class F>
int first_in_zone(const phase* p, const std::uint8_t* zone, F check_from) {
  int sq = 0;
  if constexpr (std::endian::native == std::endian::little) {
#pragma GCC unroll 10
    for (; sq + 8 <= BOARD_SQUARES; sq += 8) {
      std::uint64_t w, z;
      std::memcpy(&w, p->board + sq, sizeof w);
      std::memcpy(&z, zone + sq, sizeof z);
      for (std::uint64_t m = w & z; m; m &= m - 1) {  // B_HI of each byte, on the zone
        const int bit = std::countr_zero(m);
        const int r = check_from(sq + bit / 8, static_cast<std::uint8_t>(w >> (bit - 7)));
        if (r != 0) return r;
      }
    }
  }
  for (; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = p->board[sq];
    if (!(b & zone[sq])) continue;
    const int r = check_from(sq, b);
    if (r != 0) return r;
  }
  return 0;
}

// attacker_checks_royal where the defender has one royal man, on `king`, that no man has
// checked yet: the same scan, but each man is told by its reach onto the king and the
// squares between instead of being run. Its plain handlers would mark only that check:
// the contact bits for a leap, the blockable bits and the line for a ray.
int checks_by_reach(phase* p, int king, int* checker) {
  const std::uint8_t* const zone = hi_reach_zone[king];
  const reach_onto* const onto = hi_reach_onto[king];
  const std::int8_t* const steps = hi_step_onto[king];
  auto check_from = [&](int sq, std::uint8_t b) {
    const int kind = b & B_PC_MASK;
    if (!plain_effects[0][kind]) return -1;
    const reach_onto& r = onto[sq];
    std::uint8_t bits = ((r.leap >> kind) & 1) ? side<0>::enemy_checked_contact : 0;
    if ((r.ride >> kind) & 1) {
      const int step = steps[sq];
      int q = sq + step;
      while (q != king && passable(p->board[q])) q += step;
      if (q == king) {
        bits |= side<0>::enemy_checked_blockable;
        for (q = sq + step; q != king; q += step) p->effect[q] |= side<0>::enemy_check_line;
      }
    }
    if (bits == 0) return 0;
    p->check_state |= bits;
    if (checker) *checker = sq;
    return 1;
  };
  return first_in_zone(p, zone, check_from);
}

}  // namespace

bool royal_test_by_reach = false;

int attacker_checks_royal(phase* p, int king, int* checker) {
  if (king >= BOARD_SQUARES) return -1;
  refresh_plain_reach();
  const std::uint8_t kb = p->board[king];
  if (!(kb & side<0>::enemy) || !((royal_codes >> (kb & B_PC_MASK)) & 1)) return -1;
  if (royal_test_by_reach && reach_onto_exact && !(p->check_state & side<0>::enemy_checked)) {
    return checks_by_reach(p, king, checker);
  }
  square_mask target;
  target.add(king);
  const std::uint8_t* const zone = hi_reach_zone[king];
  auto check_from = [&](int sq, std::uint8_t b) {
    const int kind = b & B_PC_MASK;
    if (!plain_effects[0][kind] || !piece_records[kind]) return -1;
    if (!plain_reach[0][kind][sq].meets(target)) return 0;
    effects<0>(p, sq, kind);
    if (!(p->check_state & side<0>::enemy_checked)) return 0;
    if (checker) *checker = sq;
    return 1;
  };
  return first_in_zone(p, zone, check_from);
}

int scan_analysis(phase* position) { return analysis_pass<false>(position); }
int scan_check_state(phase* position) { return check_pass<false>(position); }
int scan_analysis_after_royal_test(phase* position, int king, int hi_done) {
  return analysis_pass<false>(position, king, hi_done);
}
int scan_check_state_after_royal_test(phase* position, int king, int hi_done) {
  return check_pass<false>(position, king, hi_done);
}
int scan_analysis_no_mimic(phase* position) { return analysis_pass<true>(position); }
int scan_check_state_no_mimic(phase* position) { return check_pass<true>(position); }

int scan_analysis_xform(phase* position) { return xform_analysis<false>(position); }

int scan_check_state_xform(phase* position) {
  ++check_scan_count;
  slot.xform_kinds(position);
  const bool mimic = (cond_bits & COND_MK) && position->depth >= 1;
  checks_pass<true>(position, [position, mimic](int sq) { return !mimic || !mimic_skipped(position, position->board[sq]); });
  return 0;
}

int scan_analysis_patrol(phase* position) {
  analysis_pass<false>(position);
  position->check_state = 0;
  clear_effect_bits(position, 0x2f);
  hi_piece_count = 0;
  const bool lortap = (cond_bits & COND_LT) != 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = position->board[sq];
    const int s = side_of(b);
    if (s < 0 || !patrol_selected(position, sq, lortap)) continue;
    const int kind = b & B_PC_MASK;
    if (s == 0) {
      if (!royal_man(b)) ++hi_piece_count;
      effects<0>(position, sq, kind);
    } else {
      effects<1>(position, sq, kind);
    }
  }
  return 0;
}

int scan_check_state_patrol(phase* position) {
  ++check_scan_count;
  effects_pass<false>(position);
  position->check_state = 0;
  clear_effect_bits(position, 0x2f);
  const bool lortap = (cond_bits & COND_LT) != 0;
  checks_pass<false>(position, [position, lortap](int sq) { return patrol_selected(position, sq, lortap); });
  return 0;
}

int scan_analysis_madrasi(phase* position) { return madrasi_analysis<false>(position); }
int scan_analysis_madrasi_xform(phase* position) { return madrasi_analysis<true>(position); }
int scan_check_state_madrasi(phase* position) { return madrasi_check<false>(position); }
int scan_check_state_madrasi_xform(phase* position) { return madrasi_check<true>(position); }

int scan_analysis_isardam(phase* position) {
  ++analysis_scan_count;
  hi_piece_count = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = position->board[sq];
    const int s = side_of(b);
    if (s < 0) continue;
    position->eff_kind[sq] &= B_PC_MASK;
    record_man(position, sq, b);
    const int kind = b & B_PC_MASK;
    if (s == 0 ? effects_isardam<0>(position, sq, kind) : effects_isardam<1>(position, sq, kind)) return -1;
  }
  return 0;
}

int scan_analysis_isardam_xform(phase* position) { return xform_analysis<true>(position); }
int scan_check_state_isardam(phase* position) { return isardam_check<false>(position); }
int scan_check_state_isardam_xform(phase* position) { return isardam_check<true>(position); }

int scan_analysis_tenjiku(phase* position) { return tenjiku_scan<true>(position); }
int scan_check_state_tenjiku(phase* position) { return tenjiku_scan<false>(position); }

}  // namespace tovu
