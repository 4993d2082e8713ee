// Handlers the installer binds whose operations are not written yet. Each one ends the run
// with a message that names what of the problem needs it (exit 1) if a problem ever does;
// a module that writes a handler removes its line here.
#include "core/rule_words.h"
#include "moves/handlers.h"
#include "moves/legality.h"
#include "moves/reply_filter.h"
#include "moves/rule_predicate.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

[[noreturn]] void orphan_friend_not_built() {
  piece_handler_not_built(role_pc.orphan_pc != 0xff ? role_pc.orphan_pc : role_pc.friend_pc);
}

}  // namespace

// What binds each handler: conditions, the Orphan or Friend men, or the stipulation (the
// retractions and the movability counts serve searches that are not built either).
#define BY(conditions) handler_not_built(conditions)
#define BY_ORPHAN_FRIEND orphan_friend_not_built()
#define BY_STIPULATION handler_not_built(0)

#define TOVU_PENDING_HASH_MOVE(n, by) void n(const phase*, phase*, int, int) { by; }
#define TOVU_PENDING_CANDIDATE_TEST(n, by) int n(phase*, move*) { by; }
#define TOVU_PENDING_POSITION_TEST(n, by) int n(phase*) { by; }
#define TOVU_PENDING_NODE_GENERATOR(n, by) void n(node*, phase*) { by; }
#define TOVU_PENDING_EMITTER(n, by) void n(node*, phase*, move*) { by; }
#define TOVU_PENDING_COUNT(n, by) std::int32_t n(phase*) { by; }
#define TOVU_PENDING_XFORM(n, by) void n(phase*) { by; }
#define TOVU_PENDING_FILE_TEST(n, by) int n(const phase*, const move*) { by; }
#define TOVU_PENDING_CHECK_VALID(n, by) int n(phase*, int, int, int, int, int) { by; }
#define TOVU_PENDING_PIECE_QUERY(n, by) std::int32_t n(phase*, int, int) { by; }

TOVU_PENDING_POSITION_TEST(hi_no_move_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_POSITION_TEST(hi_no_move_scan_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_POSITION_TEST(yo_no_move_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_POSITION_TEST(yo_no_move_scan_orphan_friend, BY_ORPHAN_FRIEND)

TOVU_PENDING_NODE_GENERATOR(hi_gen_moves_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_NODE_GENERATOR(yo_gen_moves_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_NODE_GENERATOR(hi_retract_moves, BY_STIPULATION)
TOVU_PENDING_NODE_GENERATOR(hi_retract_moves_ascetic, BY_STIPULATION)
TOVU_PENDING_NODE_GENERATOR(hi_retract_moves_greed, BY_STIPULATION)
TOVU_PENDING_NODE_GENERATOR(yo_retract_moves, BY_STIPULATION)
TOVU_PENDING_NODE_GENERATOR(yo_retract_moves_ascetic, BY_STIPULATION)
TOVU_PENDING_NODE_GENERATOR(yo_retract_moves_greed, BY_STIPULATION)

TOVU_PENDING_COUNT(hi_count_movable, BY_STIPULATION)
TOVU_PENDING_COUNT(hi_count_movable_xform, BY_STIPULATION)

TOVU_PENDING_XFORM(xform_kinds_annan, BY(COND_AN))
TOVU_PENDING_XFORM(xform_kinds_anhoku, BY(COND_AH))
TOVU_PENDING_XFORM(xform_kinds_taimen, BY(COND_TM))
TOVU_PENDING_XFORM(xform_kinds_haimen, BY(COND_HM))
TOVU_PENDING_XFORM(xform_kinds_neko, BY(COND_NK))
TOVU_PENDING_XFORM(xform_kinds_nekoneko, BY(COND_NK2))
TOVU_PENDING_XFORM(xform_kinds_point_mirror, BY(COND_TK))

TOVU_PENDING_POSITION_TEST(scan_analysis_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_POSITION_TEST(scan_check_state_orphan_friend, BY_ORPHAN_FRIEND)


TOVU_PENDING_PIECE_QUERY(hi_analyze_leap_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_PIECE_QUERY(hi_analyze_ride_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_PIECE_QUERY(yo_analyze_leap_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_PIECE_QUERY(yo_analyze_ride_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_PIECE_QUERY(hi_check_leap_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_PIECE_QUERY(hi_check_ride_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_PIECE_QUERY(yo_check_leap_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_PIECE_QUERY(yo_check_ride_orphan_friend, BY_ORPHAN_FRIEND)
TOVU_PENDING_PIECE_QUERY(hi_movable_leap, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_stepped_leap, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_mao_leap, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_ride, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_g_hop, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_locust_hop, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_jump_hop, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_double_hop, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_bent_hop, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_pao_jump, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_jump, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_equi_hop, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(hi_movable_pao_locust_hop, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(yo_movable_leap, BY_STIPULATION)
TOVU_PENDING_PIECE_QUERY(yo_movable_ride, BY_STIPULATION)

TOVU_PENDING_EMITTER(hi_retract_leap, BY_STIPULATION)
TOVU_PENDING_EMITTER(hi_retract_ride, BY_STIPULATION)
TOVU_PENDING_EMITTER(hi_retract_bent_hop, BY_STIPULATION)
TOVU_PENDING_EMITTER(yo_retract_leap, BY_STIPULATION)
TOVU_PENDING_EMITTER(yo_retract_ride, BY_STIPULATION)
TOVU_PENDING_EMITTER(yo_retract_bent_hop, BY_STIPULATION)

}  // namespace tovu
