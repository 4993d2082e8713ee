/*
 * Turns the rules of the current problem into function pointers, so that the search can call
 * through `slot` and the piece records without testing the conditions at each step.
 * set_rule_hooks() reads the condition bits, the rule kind, the options, the role men and the list
 * of used pieces, so all of these must be in place before it runs, and it must run again when they
 * change. It fills `slot` section by section, where later sections overwrite some choices of
 * earlier ones, then binds each used piece's leap and ride handlers from constant tables. Last it
 * compares the finished hooks with the plain ones to decide which shortcuts hold. The remaining
 * functions turn a handler address into a name for display, or print that a rule or a man is
 * unsupported and exit.
 */
#include "moves/rule_hooks.h"

#include <cstdio>
#include <cstring>

#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/analyze.h"
#include "moves/check.h"
#include "moves/handlers.h"
#include "moves/make_move.h"
#include "moves/notation.h"
#include "moves/scan.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"
#include "pieces/piece_census.h"

namespace tovu {

// The one shared table of rule hooks. set_rule_hooks() resets and refills it as a whole, so a
// pointer copied out of it earlier may belong to the previous rules.
rule_hooks slot;
// Here just the top bit (0x80000000) is read: without it set_rule_hooks() does not take the
// Imitator fast path.
std::uint32_t imitator_fast = 0;
// Written by set_rule_hooks() as a mask: 0xff while the fast-path hooks of both sides are in
// force, otherwise 0.
std::uint8_t imitator_select = 0;

// Reports conditions that have no handler and ends the program with status 1. Standard output is
// flushed first so that results already printed come before the message. When format_conditions()
// leaves the name empty there is no condition to blame, and the stipulation is named instead. Both
// buffers have the same size, which is why one `sizeof name` serves for the two.
void handler_not_built(std::uint64_t conditions) {
  char name[RULE_NAME_SIZE];
  char code[RULE_NAME_SIZE];
  std::fflush(stdout);
  format_conditions(conditions, name, code, sizeof name);
  if (name[0]) {
    std::fprintf(stderr, "%s: 条件「%s」（%s）の処理はまだ組み込まれていません...\n\n", program_name, name, code);
  } else {
    format_stipulation(name, code, sizeof name);
    std::fprintf(stderr, "%s: %s（%s）の解図はまだ組み込まれていません...\n\n", program_name, name, code);
  }
  exit_program(1);
}

// The counterpart for a single man. The code is checked against 0..PIECE_CODES-1 before it indexes
// piece_records, and the record before its name is read, so an out-of-range code, an empty record
// or a nameless man prints "?" instead of being dereferenced.
void piece_handler_not_built(int pc) {
  const bool named = pc >= 0 && pc < PIECE_CODES && piece_records[pc] && PIECE(pc).name;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: 駒「%s」の処理はまだ組み込まれていません...\n\n", program_name,
               named ? PIECE(pc).name : "?");
  exit_program(1);
}

// Constant answers for hooks that have nothing to do. The names are overloaded by parameter list,
// so taking an address needs a typed target, such as a cast or a typed constant, to select the
// overload.
int hook_return0(phase*) { return 0; }
int hook_return1(const phase*, const move*) { return 1; }
int hook_return0(phase*, int, int, int, int, int) { return 0; }

namespace {

// Pairs a handler's address, stripped of its type so that all signatures fit one table, with its
// printable name.
struct handler_entry {
  const void* fn;
  const char* name;
};

// The trailing comma belongs to the macro, so the handler lists can be expanded one after another
// below with no separators between them.
#define TOVU_ENTRY(n) {reinterpret_cast<const void*>(&n), #n},

// Searched by handler_name(). The TOVU_ lists apply TOVU_ENTRY to each handler they name, while
// the overloaded stubs are written out by hand because each needs a cast to pick one signature.
// Several rows therefore share a name but hold different addresses. A handler absent from this
// table still works and is merely shown as "?".
const handler_entry handler_table[] = {
    TOVU_SYMMETRY_FILTERS(TOVU_ENTRY) TOVU_SYMMETRY_MARKS(TOVU_ENTRY) TOVU_MOVE_SUFFIXES(TOVU_ENTRY)
    TOVU_HASH_MOVES(TOVU_ENTRY) TOVU_TEST_MOVES(TOVU_ENTRY) TOVU_TEST_DROPS(TOVU_ENTRY)
    TOVU_NO_MOVES(TOVU_ENTRY) TOVU_NODE_GENERATORS(TOVU_ENTRY) TOVU_EMITTERS(TOVU_ENTRY)
    TOVU_MOVABLE_COUNTS(TOVU_ENTRY) TOVU_XFORM_KINDS(TOVU_ENTRY) TOVU_SCANS(TOVU_ENTRY)
    TOVU_FILE_TESTS(TOVU_ENTRY) TOVU_CHECK_VALIDS(TOVU_ENTRY) TOVU_MAKE_MOVES(TOVU_ENTRY)
    TOVU_PIECE_QUERIES(TOVU_ENTRY) TOVU_PIECE_MAKES(TOVU_ENTRY) TOVU_PIECE_GENERATORS(TOVU_ENTRY)
    TOVU_PIECE_TESTS(TOVU_ENTRY)
    {reinterpret_cast<const void*>(static_cast<std::int32_t (*)(phase*, int, int)>(handler_nop)), "handler_nop"},
    {reinterpret_cast<const void*>(static_cast<void (*)(node*, phase*, move*)>(handler_nop)), "handler_nop"},
    {reinterpret_cast<const void*>(static_cast<std::int32_t (*)(phase*, int, int)>(hook_return0)), "hook_return0"},
    {reinterpret_cast<const void*>(static_cast<int (*)(phase*, move*)>(hook_return0)), "hook_return0"},
    {reinterpret_cast<const void*>(static_cast<int (*)(phase*)>(hook_return0)), "hook_return0"},
    {reinterpret_cast<const void*>(static_cast<int (*)(phase*, int, int, int, int, int)>(hook_return0)),
     "hook_return0"},
    {reinterpret_cast<const void*>(static_cast<int (*)(phase*, move*)>(hook_return1)), "hook_return1"},
    {reinterpret_cast<const void*>(static_cast<int (*)(const phase*, const move*)>(hook_return1)), "hook_return1"},
};

// The handlers of one movement part of a man, attacker [0] and defender [1].
struct part_handlers {
  // In each array index 0 is the hi side and 1 the yo side. The tables below are initialised by
  // position in the order effect, check, movable, make, gen, retract, test, so moving a field here
  // means reordering every table. Swapping two fields of the same type, such as effect and check,
  // would still compile.
  piece_query_fn effect[2], check[2], movable[2];
  piece_make_fn make[2];
  piece_gen_fn gen[2], retract[2];
  piece_test_fn test[2];
};

// Builds the two-element initialiser for one field by token pasting: TOVU_PAIR(gen_leap) becomes
// {hi_gen_leap, yo_gen_leap}.
#define TOVU_PAIR(n) {hi_##n, yo_##n}
// For fields where just the hi side has a function; the yo entry becomes the stub that returns 0.
// The cast selects the piece_query_fn overload.
#define TOVU_HI_ONLY(n) {hi_##n, static_cast<piece_query_fn>(hook_return0)}
// Typed names for the stubs. The declared type of each constant resolves the overload once, so the
// tables can use them without casts.
constexpr piece_query_fn Q_NOP = handler_nop;
constexpr piece_query_fn Q_ZERO = hook_return0;
constexpr piece_make_fn M_ZERO = hook_return0;
constexpr piece_gen_fn G_NOP = handler_nop;
constexpr piece_test_fn T_ONE = hook_return1;

// Bound when a man has no leap or no ride part. Every field holds a callable stub and not a null
// pointer, so code that calls both parts of a man needs no test first.
const part_handlers no_part = {{Q_NOP, Q_NOP}, {Q_ZERO, Q_ZERO}, {Q_ZERO, Q_ZERO}, {M_ZERO, M_ZERO},
                               {G_NOP, G_NOP}, {G_NOP, G_NOP},   {T_ONE, T_ONE}};

// Plain leapers and riders in the general (A), standard (B) and Orphan/Friend (C) variants.
const part_handlers leap_a = {TOVU_PAIR(analyze_leap), TOVU_PAIR(check_leap),  TOVU_PAIR(movable_leap),
                              TOVU_PAIR(can_make_leap), TOVU_PAIR(gen_leap),   TOVU_PAIR(retract_leap),
                              TOVU_PAIR(test_leap)};
// Differs from leap_a in the effect and check handlers alone; movable, make, gen, retract and test
// are shared. A change to those shared handlers thus reaches all three variants, and the ride
// tables follow the same scheme.
const part_handlers leap_b = {TOVU_PAIR(analyze_leap_plain), TOVU_PAIR(check_leap_plain), TOVU_PAIR(movable_leap),
                              TOVU_PAIR(can_make_leap),      TOVU_PAIR(gen_leap),         TOVU_PAIR(retract_leap),
                              TOVU_PAIR(test_leap)};
const part_handlers leap_c = {TOVU_PAIR(analyze_leap_orphan_friend), TOVU_PAIR(check_leap_orphan_friend),
                              TOVU_PAIR(movable_leap),               TOVU_PAIR(can_make_leap),
                              TOVU_PAIR(gen_leap),                   TOVU_PAIR(retract_leap),
                              TOVU_PAIR(test_leap)};
// The make entries are the stub returning 0 and the retract entries do nothing, so this part takes
// no share in those two operations.
const part_handlers lion_leap = {TOVU_PAIR(analyze_leap), TOVU_PAIR(check_leap), TOVU_HI_ONLY(movable_leap),
                                 {M_ZERO, M_ZERO},        TOVU_PAIR(gen_lion_leap), {G_NOP, G_NOP},
                                 TOVU_PAIR(test_lion_leap)};
const part_handlers stepped_leap = {TOVU_PAIR(analyze_stepped_leap), TOVU_PAIR(check_stepped_leap),
                                    TOVU_HI_ONLY(movable_stepped_leap), TOVU_PAIR(can_make_stepped_leap),
                                    TOVU_PAIR(gen_stepped_leap),     {G_NOP, G_NOP},
                                    TOVU_PAIR(test_stepped_leap)};
const part_handlers mao_leap = {TOVU_PAIR(analyze_mao_leap), TOVU_PAIR(check_mao_leap), TOVU_HI_ONLY(movable_mao_leap),
                                TOVU_PAIR(can_make_mao_leap), TOVU_PAIR(gen_mao_leap), {G_NOP, G_NOP},
                                TOVU_PAIR(test_mao_leap)};

const part_handlers ride_a = {TOVU_PAIR(analyze_ride), TOVU_PAIR(check_ride),  TOVU_PAIR(movable_ride),
                              TOVU_PAIR(can_make_ride), TOVU_PAIR(gen_ride),   TOVU_PAIR(retract_ride),
                              TOVU_PAIR(test_ride)};
const part_handlers ride_b = {TOVU_PAIR(analyze_ride_plain), TOVU_PAIR(check_ride_plain), TOVU_PAIR(movable_ride),
                              TOVU_PAIR(can_make_ride),      TOVU_PAIR(gen_ride),         TOVU_PAIR(retract_ride),
                              TOVU_PAIR(test_ride)};
const part_handlers ride_c = {TOVU_PAIR(analyze_ride_orphan_friend), TOVU_PAIR(check_ride_orphan_friend),
                              TOVU_PAIR(movable_ride),               TOVU_PAIR(can_make_ride),
                              TOVU_PAIR(gen_ride),                   TOVU_PAIR(retract_ride),
                              TOVU_PAIR(test_ride)};
// Uses the ordinary ride handlers except for generation, which has its own function. Unlike ride_a
// it has no retraction, and its yo movable entry returns 0.
const part_handlers rose_ride = {TOVU_PAIR(analyze_ride), TOVU_PAIR(check_ride), TOVU_HI_ONLY(movable_ride),
                                 TOVU_PAIR(can_make_ride), TOVU_PAIR(gen_rose_ride), {G_NOP, G_NOP},
                                 TOVU_PAIR(test_ride)};
const part_handlers g_hop = {TOVU_PAIR(analyze_g_hop), TOVU_PAIR(check_g_hop), TOVU_HI_ONLY(movable_g_hop),
                             TOVU_PAIR(can_make_g_hop), TOVU_PAIR(gen_g_hop), {G_NOP, G_NOP},
                             TOVU_PAIR(test_g_hop)};
const part_handlers locust_hop = {TOVU_PAIR(analyze_locust_hop), TOVU_PAIR(check_locust_hop),
                                  TOVU_HI_ONLY(movable_locust_hop), {M_ZERO, M_ZERO},
                                  TOVU_PAIR(gen_locust_hop),      {G_NOP, G_NOP},
                                  TOVU_PAIR(test_locust_hop)};
const part_handlers jump_hop = {TOVU_PAIR(analyze_jump_hop), TOVU_PAIR(check_jump_hop), TOVU_HI_ONLY(movable_jump_hop),
                                TOVU_PAIR(can_make_jump_hop), TOVU_PAIR(gen_jump_hop), {G_NOP, G_NOP},
                                TOVU_PAIR(test_jump_hop)};
const part_handlers double_hop = {TOVU_PAIR(analyze_double_hop), TOVU_PAIR(check_double_hop),
                                  TOVU_HI_ONLY(movable_double_hop), TOVU_PAIR(can_make_double_hop),
                                  TOVU_PAIR(gen_double_hop),      {G_NOP, G_NOP},
                                  TOVU_PAIR(test_double_hop)};
// The one table outside the plain leap and ride variants that has real retraction handlers; the
// others put the do-nothing stub there.
const part_handlers bent_hop = {TOVU_PAIR(analyze_bent_hop), TOVU_PAIR(check_bent_hop), TOVU_HI_ONLY(movable_bent_hop),
                                TOVU_PAIR(can_make_bent_hop), TOVU_PAIR(gen_bent_hop), TOVU_PAIR(retract_bent_hop),
                                TOVU_PAIR(test_bent_hop)};
// Shares analyze_jump and check_jump with lion_jump, but takes its make handlers from the riders
// and has its own generation and test.
const part_handlers pao_jump = {TOVU_PAIR(analyze_jump), TOVU_PAIR(check_jump), TOVU_HI_ONLY(movable_pao_jump),
                                TOVU_PAIR(can_make_ride), TOVU_PAIR(gen_pao_jump), {G_NOP, G_NOP},
                                TOVU_PAIR(test_pao_jump)};
const part_handlers lion_jump = {TOVU_PAIR(analyze_jump), TOVU_PAIR(check_jump), TOVU_HI_ONLY(movable_jump),
                                 TOVU_PAIR(can_make_jump), TOVU_PAIR(gen_jump), {G_NOP, G_NOP},
                                 TOVU_PAIR(test_jump)};
const part_handlers equi_hop = {TOVU_PAIR(analyze_equi_hop), TOVU_PAIR(check_equi_hop), TOVU_HI_ONLY(movable_equi_hop),
                                TOVU_PAIR(can_make_equi_hop), TOVU_PAIR(gen_equi_hop), {G_NOP, G_NOP},
                                TOVU_PAIR(test_equi_hop)};
// A mixture: effect and check come from the locust hoppers, make from the riders, and movement and
// test from the pao-locust functions. Changing the locust analysis therefore affects this part
// too.
const part_handlers marine_hop = {TOVU_PAIR(analyze_locust_hop), TOVU_PAIR(check_locust_hop),
                                  TOVU_HI_ONLY(movable_pao_locust_hop), TOVU_PAIR(can_make_ride),
                                  TOVU_PAIR(gen_pao_locust_hop),  {G_NOP, G_NOP},
                                  TOVU_PAIR(test_pao_locust_hop)};

#undef TOVU_PAIR
#undef TOVU_HI_ONLY

// Copies one table into the leap members of a piece record, index 0 to the hi members and 1 to the
// yo members. All fourteen are overwritten, so nothing remains from an earlier binding.
void bind_leap_part(piece& p, const part_handlers& h) {
  p.hi_effect_leap = h.effect[0];
  p.yo_effect_leap = h.effect[1];
  p.hi_check_leap = h.check[0];
  p.yo_check_leap = h.check[1];
  p.hi_movable_leap = h.movable[0];
  p.yo_movable_leap = h.movable[1];
  p.hi_make_leap = h.make[0];
  p.yo_make_leap = h.make[1];
  p.hi_gen_leap = h.gen[0];
  p.yo_gen_leap = h.gen[1];
  p.hi_retract_leap = h.retract[0];
  p.yo_retract_leap = h.retract[1];
  p.hi_test_leap = h.test[0];
  p.yo_test_leap = h.test[1];
}

// The same for the ride members. The two sets are separate, so a man that both leaps and rides
// gets one table in each.
void bind_ride_part(piece& p, const part_handlers& h) {
  p.hi_effect_ride = h.effect[0];
  p.yo_effect_ride = h.effect[1];
  p.hi_check_ride = h.check[0];
  p.yo_check_ride = h.check[1];
  p.hi_movable_ride = h.movable[0];
  p.yo_movable_ride = h.movable[1];
  p.hi_make_ride = h.make[0];
  p.yo_make_ride = h.make[1];
  p.hi_gen_ride = h.gen[0];
  p.yo_gen_ride = h.gen[1];
  p.hi_retract_ride = h.retract[0];
  p.yo_retract_ride = h.retract[1];
  p.hi_test_ride = h.test[0];
  p.yo_test_ride = h.test[1];
}

// Picks the leap table from the movement bits; the first match wins, so the order of the tests is
// a priority. `variant` matters for MT_LEAP alone, and any letter other than 'A' or 'C' means the
// standard table.
const part_handlers& leap_part_of(std::uint32_t mt, char variant) {
  if (mt & MT_LEAP) return variant == 'A' ? leap_a : variant == 'C' ? leap_c : leap_b;
  if (mt & MT_LION) return lion_leap;
  if (mt & MT_SHAN) return stepped_leap;
  if (mt & MT_MAO) return mao_leap;
  return no_part;
}

// The ride side of the same choice, again by first match. For example, a type with MT_GRASSHOPPER
// and MT_LEAP but no MT_RIDE or MT_ROSE gets g_hop here and a leap table from leap_part_of(). A
// type with none of these bits gets the stubs.
const part_handlers& ride_part_of(std::uint32_t mt, char variant) {
  if (mt & MT_RIDE) return variant == 'A' ? ride_a : variant == 'C' ? ride_c : ride_b;
  if (mt & MT_ROSE) return rose_ride;
  if (mt & MT_GRASSHOPPER) return g_hop;
  if (mt & MT_LOCUST) return locust_hop;
  if (mt & MT_KANGAROO) return jump_hop;
  if (mt & MT_DOLPHIN) return double_hop;
  if (mt & MT_BENT_HOPPERS) return bent_hop;
  if (mt & MT_PAO) return pao_jump;
  if (mt & (MT_LION_HOP | MT_ROSE_LION)) return lion_jump;
  if (mt & MT_EQUIHOPPERS) return equi_hop;
  if (mt & MT_MARINE) return marine_hop;
  return no_part;
}

// True when at least one of the given conditions is set; a mask of several conditions is an "or",
// not an "and".
bool any(std::uint64_t bits) { return (cond_bits & bits) != 0; }

// Tells whether checks follow from the plain movement handlers alone. It compares the scan hooks
// already in `slot` and looks at the handlers already bound to the pieces, so it gives a
// meaningful answer only after both have been set.
bool only_plain_checks() {
  if (slot.scan_analysis != scan_analysis || slot.scan_check_state != scan_check_state) return false;
  if (any(COND_MGY | COND_MULTI_ROYAL)) return false;
  // used_pcs ends with 0xff. Codes without a record are skipped, and a single man with other
  // handlers is enough to refuse.
  for (const std::uint8_t* u = used_pcs; *u != 0xff; ++u) {
    if (piece_records[*u] && !plain_movement_handlers(PIECE(*u))) return false;
  }
  return true;
}

// Every defined record is a standard man, the empty square or an obstacle.
bool standard_men_only() {
  // Walks the whole record table and not used_pcs, so a defined fairy man makes the answer false
  // even if it is not listed as used. Null and undefined records are passed over, and both ends of
  // the FP_FU to FP_PIT range are accepted.
  for (const piece* r : piece_records) {
    if (r && (static_cast<std::uint32_t>(r->attr) & B_PA_DEFINED) && (r->fp_id < FP_FU || r->fp_id > FP_PIT)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Result of only_plain_checks() for the current rules. It is false while set_rule_hooks() is still
// choosing hooks.
bool plain_check_rules = false;
// Stricter than plain_check_rules: it also needs no condition at all, no special men, and the
// plain make-move and landing hooks on both sides.
bool lazy_child_analysis = false;

// Can be called repeatedly, since it clears the earlier choice first. The order of the sections
// matters: the pawn-drop, no-check and extended make-move steps replace hooks set before them, and
// the shortcuts at the end inspect the final result. Within a section the first matching branch
// wins, so a combination of conditions is served by the branch listed first.
void set_rule_hooks() {
  const std::uint64_t c = cond_bits;
  const bool series = (rule_kind & RK_SER_KINDS) != 0;
  const bool imitator = role_pc.imitator_pc != 0xff;
  const bool orphan_friend = role_pc.orphan_pc != 0xff || role_pc.friend_pc != 0xff;
  const bool special_men = orphan_friend || role_pc.chameleon_pc != 0xff || imitator;
  const bool hoppers = (move_types_used & 0x47ffc00) != 0;
  const bool isardam = any(COND_IB | COND_IK | COND_IS);
  const bool verified_isardam = isardam && any(COND_VERIFY_CHECK);
  const bool neighbour = any(COND_NK2 | COND_NK | COND_HM | COND_TM | COND_AH | COND_AN);
  const bool xform = neighbour || any(COND_TK);
  const bool madrasi = any(COND_KM | COND_MD);
  const bool circe_family = any(COND_CR | COND_AC);
  const bool messigny = any(COND_MESSIGNY_FAMILY);
  const bool take_make = any(COND_TAKE_MAKE_FAMILY);
  const bool lend = any(COND_HM | COND_TM | COND_NK2);
  const bool xa = (options & OPT_XA) != 0;
  // The fast path implies `imitator`, hence `special_men`, hence g1 and g2. That is why it is
  // tested just inside the g1 and g2 branches below; in the others it cannot be true.
  // has_irregular_fairy_piece() comes last and is reached only when all the cheaper tests pass.
  const bool fast_path = imitator && (imitator_fast & 0x80000000u) && !series &&
                         !(c & COND_IMITATOR_FAST_UNSERVED) && has_irregular_fairy_piece() == 0;
  // g1, g2 and g3 say when the generators restricted to checking or blocking moves do not suffice
  // and the general ones are bound: g1 for drops, g2 for board moves, g3 for pawn drops. They are
  // not nested throughout. COND_NK alone gives g1 false but g2 and g3 true, while COND_AIS alone
  // gives g1 and g2 true but leaves g3 false.
  const bool g1 = xa || series ||
                  any(COND_RP | COND_RF | COND_AIS | COND_KTA | COND_TA | COND_PT | COND_LT | COND_KO |
                      COND_MULTI_ROYAL | COND_MGY | COND_TK | COND_MNC | COND_MK) ||
                  (neighbour && madrasi) || verified_isardam || hoppers || special_men;
  // Adds the two families that have their own drop branches but no restricted board-move emitter.
  const bool g2 = g1 || madrasi || neighbour;
  const bool g3 = xa || series ||
                  any(COND_RP | COND_KO | COND_KM | COND_MD | COND_MULTI_ROYAL | COND_MGY | COND_NMO | COND_MNO) ||
                  xform || verified_isardam || hoppers || special_men;

  // Resetting everything matters because several hooks are set under some rules and not under
  // others: the pawn-drop generators need COND_SF or COND_F, and xform_kinds needs `xform`.
  // Without it they would keep pointers from the previous problem.
  slot = rule_hooks{};
  plain_check_rules = false;
  lazy_child_analysis = false;
  royal_test_by_reach = false;
  init_make_moves();

  // Pawn-drop generators. Both sides get one, so that whichever side's search asks for
  // them finds a generator.
  if (any(COND_SF | COND_F)) {
    // The restricted pair differs by side: hi looks near the king, yo looks for blocks.
    slot.hi_gen_pawn_drops = g3 ? hi_gen_pawn_drops : hi_gen_pawn_drops_near_king;
    slot.yo_gen_pawn_drops = g3 ? yo_gen_pawn_drops : yo_gen_pawn_drops_blocking;
  }

  // Move generators.
  if (any(COND_TJ)) {
    // This order (COND_TJ, Orphan/Friend, Messigny, take-make, COND_AIS, plain) is repeated in the
    // no-move tests below. Keep the two chains alike, or the moves generated and the mate test
    // would follow different rules when conditions are combined.
    slot.hi_gen_moves = hi_gen_moves_tenjiku;
    slot.yo_gen_moves = yo_gen_moves_tenjiku;
  } else if (orphan_friend) {
    slot.hi_gen_moves = hi_gen_moves_orphan_friend;
    slot.yo_gen_moves = yo_gen_moves_orphan_friend;
  } else if (messigny) {
    slot.hi_gen_moves = hi_gen_moves_messigny;
    slot.yo_gen_moves = yo_gen_moves_messigny;
  } else if (take_make) {
    slot.hi_gen_moves = hi_gen_moves_take_make;
    slot.yo_gen_moves = yo_gen_moves_take_make;
  } else if (any(COND_AIS)) {
    slot.hi_gen_moves = hi_gen_moves_all_in;
    slot.yo_gen_moves = yo_gen_moves_all_in;
  } else {
    slot.hi_gen_moves = hi_gen_moves;
    slot.yo_gen_moves = yo_gen_moves;
  }

  // Retraction generators.
  if (any(COND_AS)) {
    slot.hi_gen_retractions = hi_retract_moves_ascetic;
    slot.yo_gen_retractions = yo_retract_moves_ascetic;
  } else if (any(COND_GR)) {
    slot.hi_gen_retractions = hi_retract_moves_greed;
    slot.yo_gen_retractions = yo_retract_moves_greed;
  } else {
    slot.hi_gen_retractions = hi_retract_moves;
    slot.yo_gen_retractions = yo_retract_moves;
  }

  // Drop hooks. The Imitator fast path is a case of the general drops and wins over it.
  if (g1) {
    slot.hi_gen_drops = fast_path ? hi_gen_drops_near_king : hi_gen_drops;
    slot.hi_try_drop = fast_path ? hi_try_drop_checking : hi_try_drop;
    slot.yo_gen_drops = fast_path ? yo_gen_drops_imitator : yo_gen_drops;
    slot.yo_try_drop = yo_try_drop;
    // With general drops there is no checking variant for yo, so both yo hooks hold the same
    // emitter; the later branches separate them.
    slot.yo_try_drop_checking = yo_try_drop;
    slot.hi_test_drops = hi_test_drops;
    slot.yo_test_drops = yo_test_drops;
  } else if (neighbour) {
    // Reached with exactly one family in play: a neighbour condition together with Madrasi already
    // makes g1 true, so `madrasi` is false here.
    slot.hi_gen_drops = hi_gen_drops;
    slot.yo_gen_drops = lend ? yo_gen_drops_blocking_lend : yo_gen_drops_blocking;
    slot.yo_try_drop = yo_try_drop;
    slot.hi_test_drops = lend ? hi_test_drops_blocking_lend : hi_test_drops_blocking;
    slot.yo_test_drops = lend ? yo_test_drops_blocking_lend : yo_test_drops_blocking;
    // The order AN, AH, TM, HM, NK, then NK2 matches the choice of xform_kinds further down. With
    // COND_AN and COND_NK both set, both places pick the Annan functions. The last branch needs no
    // test because `neighbour` leaves COND_NK2 as the one remaining case.
    if (any(COND_AN)) {
      slot.hi_try_drop = hi_try_drop_checking_annan;
      slot.yo_try_drop_checking = yo_try_drop_checking_annan;
    } else if (any(COND_AH)) {
      slot.hi_try_drop = hi_try_drop_checking_anhoku;
      slot.yo_try_drop_checking = yo_try_drop_checking_anhoku;
    } else if (any(COND_TM)) {
      slot.hi_try_drop = hi_try_drop_checking_taimen;
      slot.yo_try_drop_checking = yo_try_drop_checking_taimen;
    } else if (any(COND_HM)) {
      slot.hi_try_drop = hi_try_drop_checking_haimen;
      slot.yo_try_drop_checking = yo_try_drop_checking_haimen;
    } else if (any(COND_NK)) {
      slot.hi_try_drop = hi_try_drop_checking_neko;
      slot.yo_try_drop_checking = yo_try_drop_checking_neko;
    } else {
      slot.hi_try_drop = hi_try_drop_checking_nekoneko;
      slot.yo_try_drop_checking = yo_try_drop_checking_nekoneko;
    }
  } else if (madrasi) {
    slot.hi_gen_drops = hi_gen_drops;
    slot.hi_try_drop = hi_try_drop_checking_madrasi;
    slot.yo_gen_drops = yo_gen_drops_blocking_lend;
    slot.yo_try_drop = yo_try_drop;
    slot.yo_try_drop_checking = yo_try_drop_checking_madrasi;
    slot.hi_test_drops = hi_test_drops_blocking_lend;
    slot.yo_test_drops = yo_test_drops_blocking_lend;
  } else {
    slot.hi_gen_drops = hi_gen_drops_near_king;
    slot.hi_try_drop = hi_try_drop_checking;
    slot.yo_gen_drops = yo_gen_drops_blocking;
    slot.yo_try_drop = yo_try_drop;
    slot.yo_try_drop_checking = yo_try_drop_checking;
    slot.hi_test_drops = hi_test_drops_blocking;
    slot.yo_test_drops = yo_test_drops_blocking;
  }

  // The pawn-drop rule of the no-move tests.
  if (any(COND_F)) {
    // Replaces the drop tests chosen above whichever branch set them, so it has to stay after the
    // drop hooks. COND_SF alone does not change them.
    slot.hi_test_drops = hi_test_drops_uchifu;
    slot.yo_test_drops = yo_test_drops_uchifu;
  }

  // Board-move emitters.
  if (g2 && circe_family) {
    // The Circe emitters come first under general rules, so this branch has no Imitator variant.
    slot.hi_try_move = hi_try_move_circe;
    slot.yo_try_move_checking = yo_try_move_circe;
    slot.yo_try_move = yo_try_move_circe;
  } else if (g2) {
    slot.hi_try_move = hi_try_move;
    slot.yo_try_move_checking = yo_try_move;
    // The fast path changes the yo emitter alone; hi_try_move stays the general one.
    slot.yo_try_move = fast_path ? yo_try_move_imitator : yo_try_move;
  } else if (any(COND_CR)) {
    slot.hi_try_move = hi_try_move_checking_circe;
    slot.yo_try_move_checking = yo_try_move_checking_circe;
    slot.yo_try_move = yo_try_move_circe;
  } else if (any(COND_AC)) {
    // Unlike COND_CR above, COND_AC has no checking-only emitters here, so all three hooks take
    // the Circe ones even when the general rules are not needed.
    slot.hi_try_move = hi_try_move_circe;
    slot.yo_try_move_checking = yo_try_move_circe;
    slot.yo_try_move = yo_try_move_circe;
  } else {
    slot.hi_try_move = hi_try_move_checking;
    slot.yo_try_move_checking = yo_try_move_checking;
    slot.yo_try_move = yo_try_move;
  }

  // Attacker moves that need not check: 非王手可 and 非王手, and the stalemate goals
  // H=, SS= and SHS=. Under the Circe family the Circe emitter keeps its rebirth variants.
  if (any(COND_NMO | COND_MNO) || (rule_kind & RK_STALEMATE_NO_CHECK_KINDS)) {
    // Overwrites whatever the sections above bound for hi, including the restricted and the
    // fast-path drop hooks. The yo hooks are left as they are.
    slot.hi_gen_drops = hi_gen_drops;
    slot.hi_try_drop = hi_try_drop;
    slot.hi_try_move = circe_family ? hi_try_move_circe : hi_try_move;
  }

  // The extra tests repeat the condition of the override just above: once the hi fast-path drop
  // hooks have been replaced, the selector must be 0 even though fast_path itself is still true.
  imitator_select = fast_path && !any(COND_NMO | COND_MNO) && !(rule_kind & RK_STALEMATE_NO_CHECK_KINDS) ? 0xff : 0;

  // No-move tests.
  if (any(COND_TJ)) {
    slot.hi_mated = hi_no_move_tenjiku;
    slot.hi_stalemated = hi_no_move_scan_tenjiku;
    slot.yo_mated = yo_no_move_tenjiku;
    slot.yo_stalemated = yo_no_move_scan_tenjiku;
  } else if (orphan_friend) {
    slot.hi_mated = hi_no_move_orphan_friend;
    slot.hi_stalemated = hi_no_move_scan_orphan_friend;
    slot.yo_mated = yo_no_move_orphan_friend;
    slot.yo_stalemated = yo_no_move_scan_orphan_friend;
  } else if (messigny) {
    slot.hi_mated = hi_no_move_messigny;
    // Messigny has its own mate tests but shares the ordinary stalemate scans.
    slot.hi_stalemated = hi_no_move_scan;
    slot.yo_mated = yo_no_move_messigny;
    slot.yo_stalemated = yo_no_move_scan;
  } else if (take_make) {
    slot.hi_mated = hi_no_move_take_make;
    slot.hi_stalemated = hi_no_move_scan_take_make;
    slot.yo_mated = yo_no_move_take_make;
    slot.yo_stalemated = yo_no_move_scan_take_make;
  } else if (any(COND_AIS)) {
    slot.hi_mated = hi_no_move_all_in;
    slot.hi_stalemated = hi_no_move_scan_all_in;
    slot.yo_mated = yo_no_move_all_in;
    slot.yo_stalemated = yo_no_move_scan_all_in;
  } else {
    slot.hi_mated = hi_no_move;
    slot.hi_stalemated = hi_no_move_scan;
    slot.yo_mated = yo_no_move;
    slot.yo_stalemated = yo_no_move_scan;
  }

  // Acceptance tests.
  if (any(COND_F)) {
    // COND_F takes precedence over the devil kinds and the Circe family, and has a separate pair
    // for Messigny. A problem with both COND_F and COND_CR therefore gets the uchifu tests.
    slot.hi_test_move = messigny ? hi_test_move_uchifu_messigny : hi_test_move_uchifu;
    slot.yo_test_move = messigny ? yo_test_move_uchifu_messigny : yo_test_move_uchifu;
  } else if (rule_kind & RK_DEVIL_KINDS) {
    slot.hi_test_move = hi_test_move_devil;
    slot.yo_test_move = yo_test_move_devil;
  } else if (circe_family) {
    slot.hi_test_move = hi_test_move_circe;
    slot.yo_test_move = yo_test_move_circe;
  } else {
    slot.hi_test_move = hi_test_move;
    slot.yo_test_move = yo_test_move;
  }

  // Make-moves and king-capture validity.
  auto extended = [] {
    // Switches all four make-move hooks together, so that played moves and trial moves follow the
    // same rules. It leaves the validity and landing hooks alone. The later calls work because
    // they run after the plain versions have been assigned.
    slot.hi_make_move = hi_make_move_full;
    slot.yo_make_move = yo_make_move_full;
    slot.hi_make_move_test = hi_make_move_test_full;
    slot.yo_make_move_test = yo_make_move_test_full;
  };
  // The typed constant selects one overload of hook_return0 and also gives the Imitator step below
  // a value to compare with.
  const check_valid_fn no_check_test = hook_return0;
  if (any(COND_AIS | COND_PT | COND_LT)) {
    extended();
    slot.hi_check_valid = slot.yo_check_valid = no_check_test;
  } else if (any(COND_KO | COND_KTA)) {
    extended();
    slot.hi_check_valid = hi_king_capture_ok;
    slot.yo_check_valid = yo_king_capture_ok;
  } else {
    slot.hi_make_move = hi_make_move;
    slot.yo_make_move = yo_make_move;
    slot.hi_make_move_test = hi_make_move_test;
    slot.yo_make_move_test = yo_make_move_test;
    if (verified_isardam) {
      slot.hi_check_valid = hi_king_capture_ok_isardam;
      slot.yo_check_valid = yo_king_capture_ok_isardam;
    } else if (any(COND_R2F)) {
      slot.hi_check_valid = hi_king_capture_ok;
      slot.yo_check_valid = yo_king_capture_ok;
    } else {
      slot.hi_check_valid = slot.yo_check_valid = no_check_test;
    }
  }
  if (imitator) {
    extended();
    // Adds king-capture validity only where none was chosen, so the Isardam version stays in
    // place. Testing the hi member is enough, because each branch above sets hi and yo as a pair.
    if (slot.hi_check_valid == no_check_test) {
      slot.hi_check_valid = hi_king_capture_ok;
      slot.yo_check_valid = yo_king_capture_ok;
    }
  }
  // Looks at the records of both sides' men, skipping the codes between PC_F9 and PC_P1. One
  // indestructible man on either side is enough to need the full make-moves, whatever the
  // conditions are.
  for (int pc = PC_F1; pc <= PC_P9; ++pc) {
    if ((pc <= PC_F9 || pc >= PC_P1) && piece_records[pc] &&
        (static_cast<std::uint32_t>(PIECE(pc).attr) & B_PA_INDESTRUCTIBLE)) {
      extended();
    }
  }
  if (any(COND_MNC | COND_MK)) extended();

  // Landing, notation, keys and symmetry.
  const file_test_fn always_test = hook_return1;
  const symmetry_fn no_mark = hook_return0;
  // Defaults for the chain below, which overrides them where a rule needs it. COND_CR and COND_AC
  // turn symmetry handling off by allowing all moves and marking nothing.
  slot.symmetry_filter = symmetry_filter_move;
  slot.symmetry_mark = mark_symmetric_position;
  slot.needs_file_test = always_test;
  if (any(COND_CR)) {
    slot.hi_land = slot.hi_land_test = hi_land_circe;
    slot.yo_land = slot.yo_land_test = yo_land_circe;
    slot.format_move_suffix = format_move_suffix_circe;
    slot.hi_hash_move = hi_hash_move_circe;
    slot.yo_hash_move = yo_hash_move_circe;
    slot.symmetry_filter = symmetry_allow_all;
    slot.symmetry_mark = no_mark;
  } else if (any(COND_PWC)) {
    // Here the landing used in search differs from the one used in tests, as it does for Messigny
    // and plain play; the other rules use one function for both.
    slot.hi_land = hi_land_pwc_search;
    slot.yo_land = yo_land_pwc_search;
    slot.hi_land_test = hi_land_pwc;
    slot.yo_land_test = yo_land_pwc;
    slot.format_move_suffix = format_move_suffix_pwc;
    slot.hi_hash_move = hi_hash_move_pwc;
    slot.yo_hash_move = yo_hash_move_pwc;
  } else if (any(COND_AC)) {
    slot.hi_land = slot.hi_land_test = hi_land_anticirce;
    slot.yo_land = slot.yo_land_test = yo_land_anticirce;
    slot.needs_file_test = dest_empty;
    slot.format_move_suffix = format_move_suffix_anticirce;
    slot.hi_hash_move = hi_hash_move_anticirce;
    slot.yo_hash_move = yo_hash_move_anticirce;
    slot.symmetry_filter = symmetry_allow_all;
    slot.symmetry_mark = no_mark;
  } else if (any(COND_ANDERNACH_FAMILY)) {
    slot.hi_land = slot.hi_land_test = hi_land_andernach;
    slot.yo_land = slot.yo_land_test = yo_land_andernach;
    // COND_AD is tested before COND_AA; other members of the family keep the default that answers
    // 1.
    slot.needs_file_test = any(COND_AD) ? dest_empty : any(COND_AA) ? dest_occupied : always_test;
    slot.hi_hash_move = hi_hash_move_andernach;
    slot.yo_hash_move = yo_hash_move_andernach;
  } else if (messigny) {
    slot.hi_land = hi_land_messigny_search;
    slot.yo_land = yo_land_messigny_search;
    slot.hi_land_test = hi_land_messigny;
    slot.yo_land_test = yo_land_messigny;
    slot.format_move_suffix = format_move_suffix_default;
    slot.hi_hash_move = hi_hash_move_messigny;
    slot.yo_hash_move = yo_hash_move_messigny;
  } else if (any(COND_RF)) {
    slot.hi_land = slot.hi_land_test = hi_land_rifle;
    slot.yo_land = slot.yo_land_test = yo_land_rifle;
    slot.format_move_suffix = format_move_suffix_anticirce;
    slot.hi_hash_move = hi_hash_move_rifle;
    slot.yo_hash_move = yo_hash_move_rifle;
  } else {
    slot.hi_land = hi_land_plain_search;
    slot.yo_land = yo_land_plain_search;
    slot.hi_land_test = hi_land_plain;
    slot.yo_land_test = yo_land_plain;
    slot.hi_hash_move = hi_hash_move_plain;
    slot.yo_hash_move = yo_hash_move_plain;
  }

  // Scans.
  if (xform && !madrasi && !isardam) {
    // Transforming conditions combined with Madrasi or Isardam do not stop here but go on to the
    // branches below, which have combined scans for them. hi_count_movable is set in just three
    // branches: this one, Isardam and the plain one.
    slot.scan_analysis = scan_analysis_xform;
    slot.scan_check_state = scan_check_state_xform;
    slot.hi_count_movable = hi_count_movable_xform;
  } else if (any(COND_TJ)) {
    slot.scan_analysis = scan_analysis_tenjiku;
    slot.scan_check_state = scan_check_state_tenjiku;
  } else if (orphan_friend) {
    slot.scan_analysis = scan_analysis_orphan_friend;
    slot.scan_check_state = scan_check_state_orphan_friend;
  } else if (any(COND_PATROL_FAMILY)) {
    slot.scan_analysis = scan_analysis_patrol;
    slot.scan_check_state = scan_check_state_patrol;
  } else if (madrasi) {
    slot.scan_analysis = xform ? scan_analysis_madrasi_xform : scan_analysis_madrasi;
    slot.scan_check_state = xform ? scan_check_state_madrasi_xform : scan_check_state_madrasi;
  } else if (isardam) {
    slot.scan_analysis = xform ? scan_analysis_isardam_xform : scan_analysis_isardam;
    slot.scan_check_state = xform ? scan_check_state_isardam_xform : scan_check_state_isardam;
    slot.hi_count_movable = xform ? hi_count_movable_xform : hi_count_movable;
  } else if (any(COND_MNC | COND_MK)) {
    slot.scan_analysis = scan_analysis_no_mimic;
    slot.scan_check_state = scan_check_state_no_mimic;
  } else {
    slot.scan_analysis = scan_analysis;
    slot.scan_check_state = scan_check_state;
    slot.hi_count_movable = hi_count_movable;
  }
  if (xform) {
    // Ends in the point mirror, which is reached when COND_TK is the sole reason for `xform`.
    slot.xform_kinds = any(COND_AN)    ? xform_kinds_annan
                       : any(COND_AH)  ? xform_kinds_anhoku
                       : any(COND_TM)  ? xform_kinds_taimen
                       : any(COND_HM)  ? xform_kinds_haimen
                       : any(COND_NK)  ? xform_kinds_neko
                       : any(COND_NK2) ? xform_kinds_nekoneko
                                       : xform_kinds_point_mirror;
  }

  // Piece handlers.
  const char variant = (c & COND_GENERAL_PART_HANDLERS) || imitator ? 'A' : orphan_friend ? 'C' : 'B';
  for (const std::uint8_t* u = used_pcs; *u != 0xff; ++u) {
    int pc = *u;
    if (!piece_records[pc]) continue;
    piece& p = PIECE(pc);
    auto attr = static_cast<std::uint32_t>(p.attr);
    // Undefined codes and records that are not men get empty handlers, except PC_PRMD and PC_ROCK,
    // which go through the normal binding below.
    if (!(attr & B_PA_DEFINED) || (!(attr & B_PA_PIECE) && pc != PC_PRMD && pc != PC_ROCK)) {
      set_empty_handlers(p);
      continue;
    }
    bind_leap_part(p, leap_part_of(p.move_type, variant));
    bind_ride_part(p, ride_part_of(p.move_type, variant));
  }
  // Must come after the scans and the piece loop, since it examines what they stored.
  plain_check_rules = only_plain_checks();
  // The hook comparisons are needed even with no condition set: an indestructible man brings in
  // the full make-moves while `c` is still 0, and then the shortcut must stay off.
  lazy_child_analysis = plain_check_rules && c == 0 && !special_men && slot.scan_analysis == scan_analysis &&
                        slot.hi_make_move == hi_make_move && slot.hi_land == hi_land_plain_search &&
                        slot.yo_make_move == yo_make_move && slot.yo_land == yo_land_plain_search;
  // The check test on the defender's king reads the men's reach from tables where only
  // standard men with the plain handlers are in play and one royal man is the defender's.
  royal_test_by_reach = plain_check_rules && c == 0 && !special_men && !neutral_present && standard_men_only();
  // The exact check pre-filters, where a check is the plain handlers' reach on the board
  // that the plain landing leaves.
  if (plain_check_rules && !imitator && slot.hi_make_move == hi_make_move && slot.hi_land == hi_land_plain_search &&
      rides_on_lines()) {
    // Replaced only if the checking emitter is still bound. Under the no-check stalemate goals,
    // for instance, hi_try_move holds the general emitter and is kept. Moves and drops are decided
    // separately.
    if (slot.hi_try_move == hi_try_move_checking) slot.hi_try_move = hi_try_move_checking_exact;
    if (slot.hi_try_drop == hi_try_drop_checking) slot.hi_try_drop = hi_try_drop_checking_exact;
  }
  ++movement_generation;  // what the scans derive from the handlers is derived again
}

// Finds a handler's name by linear search over the table and returns a string constant, which the
// caller must not free. A null pointer gives "null" and an address not listed gives "?", so the
// result can be printed directly.
const char* handler_name(const void* fn) {
  if (!fn) return "null";
  for (const handler_entry& e : handler_table) {
    if (e.fn == fn) return e.name;
  }
  return "?";
}

}  // namespace tovu
