// Handlers the installer binds whose operations are not written yet. Each one ends the run
// with a clear message (exit 1) if a problem ever needs it; a module that writes a
// handler removes its line here.
#include "moves/handlers.h"
#include "moves/legality.h"
#include "moves/reply_filter.h"
#include "moves/rule_predicate.h"

namespace tovu {

#define TOVU_PENDING(n) handler_not_built(#n)
#define TOVU_PENDING_HASH_MOVE(n) void n(const phase*, phase*, int, int) { TOVU_PENDING(n); }
#define TOVU_PENDING_CANDIDATE_TEST(n) int n(phase*, move*) { TOVU_PENDING(n); }
#define TOVU_PENDING_POSITION_TEST(n) int n(phase*) { TOVU_PENDING(n); }
#define TOVU_PENDING_NODE_GENERATOR(n) void n(node*, phase*) { TOVU_PENDING(n); }
#define TOVU_PENDING_EMITTER(n) void n(node*, phase*, move*) { TOVU_PENDING(n); }
#define TOVU_PENDING_COUNT(n) std::int32_t n(phase*) { TOVU_PENDING(n); }
#define TOVU_PENDING_FILE_TEST(n) int n(const phase*, const move*) { TOVU_PENDING(n); }
#define TOVU_PENDING_CHECK_VALID(n) int n(phase*, int, int, int, int, int) { TOVU_PENDING(n); }
#define TOVU_PENDING_MAKE_MOVE(n) int n(phase*, move*, phase*) { TOVU_PENDING(n); }
#define TOVU_PENDING_PIECE_QUERY(n) std::int32_t n(phase*, int, int) { TOVU_PENDING(n); }
#define TOVU_PENDING_PREDICATE(n, ...) int n(__VA_ARGS__) { TOVU_PENDING(n); }

TOVU_PENDING_POSITION_TEST(hi_no_move_orphan_friend)
TOVU_PENDING_POSITION_TEST(hi_no_move_take_make)
TOVU_PENDING_POSITION_TEST(hi_no_move_scan_orphan_friend)
TOVU_PENDING_POSITION_TEST(hi_no_move_scan_take_make)
TOVU_PENDING_POSITION_TEST(yo_no_move_orphan_friend)
TOVU_PENDING_POSITION_TEST(yo_no_move_take_make)
TOVU_PENDING_POSITION_TEST(yo_no_move_scan_orphan_friend)
TOVU_PENDING_POSITION_TEST(yo_no_move_scan_take_make)

TOVU_PENDING_NODE_GENERATOR(hi_gen_moves_tenjiku)
TOVU_PENDING_NODE_GENERATOR(hi_gen_moves_orphan_friend)
TOVU_PENDING_NODE_GENERATOR(hi_gen_moves_messigny)
TOVU_PENDING_NODE_GENERATOR(hi_gen_moves_take_make)
TOVU_PENDING_NODE_GENERATOR(hi_gen_moves_all_in)
TOVU_PENDING_NODE_GENERATOR(yo_gen_moves_tenjiku)
TOVU_PENDING_NODE_GENERATOR(yo_gen_moves_orphan_friend)
TOVU_PENDING_NODE_GENERATOR(yo_gen_moves_messigny)
TOVU_PENDING_NODE_GENERATOR(yo_gen_moves_take_make)
TOVU_PENDING_NODE_GENERATOR(yo_gen_moves_all_in)
TOVU_PENDING_NODE_GENERATOR(hi_retract_moves)
TOVU_PENDING_NODE_GENERATOR(hi_retract_moves_ascetic)
TOVU_PENDING_NODE_GENERATOR(hi_retract_moves_greed)
TOVU_PENDING_NODE_GENERATOR(yo_retract_moves)
TOVU_PENDING_NODE_GENERATOR(yo_retract_moves_ascetic)
TOVU_PENDING_NODE_GENERATOR(yo_retract_moves_greed)

TOVU_PENDING_COUNT(hi_count_movable)
TOVU_PENDING_COUNT(hi_count_movable_xform)

TOVU_PENDING_POSITION_TEST(scan_analysis_orphan_friend)
TOVU_PENDING_POSITION_TEST(scan_check_state_orphan_friend)

TOVU_PENDING_MAKE_MOVE(hi_land_circe)
TOVU_PENDING_MAKE_MOVE(hi_land_anticirce)
TOVU_PENDING_MAKE_MOVE(hi_land_andernach)
TOVU_PENDING_MAKE_MOVE(hi_land_rifle)
TOVU_PENDING_MAKE_MOVE(hi_land_pwc)
TOVU_PENDING_MAKE_MOVE(hi_land_pwc_search)
TOVU_PENDING_MAKE_MOVE(hi_land_messigny)
TOVU_PENDING_MAKE_MOVE(hi_land_messigny_search)
TOVU_PENDING_MAKE_MOVE(yo_land_circe)
TOVU_PENDING_MAKE_MOVE(yo_land_anticirce)
TOVU_PENDING_MAKE_MOVE(yo_land_andernach)
TOVU_PENDING_MAKE_MOVE(yo_land_rifle)
TOVU_PENDING_MAKE_MOVE(yo_land_pwc)
TOVU_PENDING_MAKE_MOVE(yo_land_pwc_search)
TOVU_PENDING_MAKE_MOVE(yo_land_messigny)
TOVU_PENDING_MAKE_MOVE(yo_land_messigny_search)

TOVU_PENDING_PIECE_QUERY(hi_analyze_leap_orphan_friend)
TOVU_PENDING_PIECE_QUERY(hi_analyze_ride_orphan_friend)
TOVU_PENDING_PIECE_QUERY(yo_analyze_leap_orphan_friend)
TOVU_PENDING_PIECE_QUERY(yo_analyze_ride_orphan_friend)
TOVU_PENDING_PIECE_QUERY(hi_check_leap_orphan_friend)
TOVU_PENDING_PIECE_QUERY(hi_check_ride_orphan_friend)
TOVU_PENDING_PIECE_QUERY(yo_check_leap_orphan_friend)
TOVU_PENDING_PIECE_QUERY(yo_check_ride_orphan_friend)
TOVU_PENDING_PIECE_QUERY(hi_movable_leap)
TOVU_PENDING_PIECE_QUERY(hi_movable_stepped_leap)
TOVU_PENDING_PIECE_QUERY(hi_movable_mao_leap)
TOVU_PENDING_PIECE_QUERY(hi_movable_ride)
TOVU_PENDING_PIECE_QUERY(hi_movable_g_hop)
TOVU_PENDING_PIECE_QUERY(hi_movable_locust_hop)
TOVU_PENDING_PIECE_QUERY(hi_movable_jump_hop)
TOVU_PENDING_PIECE_QUERY(hi_movable_double_hop)
TOVU_PENDING_PIECE_QUERY(hi_movable_bent_hop)
TOVU_PENDING_PIECE_QUERY(hi_movable_pao_jump)
TOVU_PENDING_PIECE_QUERY(hi_movable_jump)
TOVU_PENDING_PIECE_QUERY(hi_movable_equi_hop)
TOVU_PENDING_PIECE_QUERY(hi_movable_pao_locust_hop)
TOVU_PENDING_PIECE_QUERY(yo_movable_leap)
TOVU_PENDING_PIECE_QUERY(yo_movable_ride)

TOVU_PENDING_EMITTER(hi_retract_leap)
TOVU_PENDING_EMITTER(hi_retract_ride)
TOVU_PENDING_EMITTER(hi_retract_bent_hop)
TOVU_PENDING_EMITTER(yo_retract_leap)
TOVU_PENDING_EMITTER(yo_retract_ride)
TOVU_PENDING_EMITTER(yo_retract_bent_hop)

}  // namespace tovu
