// Every handler the rule hook installer can bind, listed by signature. The lists declare
// them here and feed the name registry that tests read.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "pieces/piece_handlers.h"

namespace tovu {

struct node;

// The problem needs an operation that is not built yet: names what of the problem asks for
// it and exits with 1. `conditions`: the conditions whose rules call for it; 0 for the
// stipulation, whose search is not built.
[[noreturn]] void handler_not_built(std::uint64_t conditions);
// The same for the moves of the men of a kind (an Orphan, a Friend, the Imitator).
[[noreturn]] void piece_handler_not_built(int pc);

// int (phase* child): 0 rejects the move, -1 lets it stand.
#define TOVU_SYMMETRY_FILTERS(X) X(symmetry_filter_move) X(symmetry_allow_all)
// int (phase*): 1 when the position was marked mirror-symmetric.
#define TOVU_SYMMETRY_MARKS(X) X(mark_symmetric_position)
// int (const phase*, char* buffer): bytes appended to a move's notation.
#define TOVU_MOVE_SUFFIXES(X) \
  X(format_move_suffix_default) X(format_move_suffix_circe) X(format_move_suffix_anticirce) X(format_move_suffix_pwc)
// void (const phase* parent, phase* child, int from, int to): the board-move part of a key update.
#define TOVU_HASH_MOVES(X)                                                                              \
  X(hi_hash_move_plain) X(hi_hash_move_circe) X(hi_hash_move_anticirce) X(hi_hash_move_pwc)             \
  X(hi_hash_move_rifle) X(hi_hash_move_messigny) X(hi_hash_move_andernach) X(yo_hash_move_plain)        \
  X(yo_hash_move_circe) X(yo_hash_move_anticirce) X(yo_hash_move_pwc) X(yo_hash_move_rifle)             \
  X(yo_hash_move_messigny) X(yo_hash_move_andernach)
// int (phase*, move* candidate): 0 accepted, 1 refused.
#define TOVU_TEST_MOVES(X)                                                                              \
  X(hi_test_move) X(hi_test_move_circe) X(hi_test_move_devil) X(hi_test_move_uchifu)                    \
  X(hi_test_move_uchifu_messigny) X(hi_test_move_all_in) X(yo_test_move) X(yo_test_move_circe)          \
  X(yo_test_move_devil) X(yo_test_move_uchifu) X(yo_test_move_uchifu_messigny) X(yo_test_move_all_in)
// int (phase*, move* candidate on an empty square): 0 when a drop there is accepted, else 1.
#define TOVU_TEST_DROPS(X)                                                                              \
  X(hi_test_drops) X(hi_test_drops_blocking) X(hi_test_drops_blocking_lend) X(hi_test_drops_uchifu)     \
  X(yo_test_drops) X(yo_test_drops_blocking) X(yo_test_drops_blocking_lend) X(yo_test_drops_uchifu)
// int (phase*): 1 when the side has no legal move, 0 when it has one.
#define TOVU_NO_MOVES(X)                                                                                \
  X(hi_no_move) X(hi_no_move_tenjiku) X(hi_no_move_orphan_friend) X(hi_no_move_messigny)                \
  X(hi_no_move_take_make) X(hi_no_move_all_in) X(hi_no_move_scan) X(hi_no_move_scan_tenjiku)            \
  X(hi_no_move_scan_orphan_friend) X(hi_no_move_scan_take_make) X(hi_no_move_scan_all_in)              \
  X(yo_no_move) X(yo_no_move_tenjiku) X(yo_no_move_orphan_friend) X(yo_no_move_messigny)                \
  X(yo_no_move_take_make) X(yo_no_move_all_in) X(yo_no_move_scan) X(yo_no_move_scan_tenjiku)            \
  X(yo_no_move_scan_orphan_friend) X(yo_no_move_scan_take_make) X(yo_no_move_scan_all_in)
// void (node*, phase*): every move, retraction or pawn drop of a node.
#define TOVU_NODE_GENERATORS(X)                                                                         \
  X(hi_gen_moves) X(hi_gen_moves_tenjiku) X(hi_gen_moves_orphan_friend) X(hi_gen_moves_messigny)        \
  X(hi_gen_moves_take_make) X(hi_gen_moves_all_in) X(yo_gen_moves) X(yo_gen_moves_tenjiku)              \
  X(yo_gen_moves_orphan_friend) X(yo_gen_moves_messigny) X(yo_gen_moves_take_make) X(yo_gen_moves_all_in) \
  X(hi_retract_moves) X(hi_retract_moves_ascetic) X(hi_retract_moves_greed) X(yo_retract_moves)         \
  X(yo_retract_moves_ascetic) X(yo_retract_moves_greed) X(hi_gen_pawn_drops)                            \
  X(hi_gen_pawn_drops_near_king) X(yo_gen_pawn_drops) X(yo_gen_pawn_drops_blocking)
// void (node* parent, phase* parent, move*): emitters and the drop generators of one square.
#define TOVU_EMITTERS(X)                                                                                \
  X(hi_try_move) X(hi_try_move_circe) X(hi_try_move_checking) X(hi_try_move_checking_exact)             \
  X(hi_try_move_checking_circe) X(hi_try_move_all_in) X(hi_try_drop) X(hi_try_drop_checking)           \
  X(hi_try_drop_checking_exact) X(hi_try_drop_checking_madrasi)                                         \
  X(hi_try_drop_checking_annan) X(hi_try_drop_checking_anhoku) X(hi_try_drop_checking_taimen)           \
  X(hi_try_drop_checking_haimen) X(hi_try_drop_checking_neko) X(hi_try_drop_checking_nekoneko)          \
  X(hi_try_drop_all_in) X(hi_gen_drops) X(hi_gen_drops_near_king)                                       \
  X(yo_try_move) X(yo_try_move_circe) X(yo_try_move_checking) X(yo_try_move_checking_circe)             \
  X(yo_try_move_imitator) X(yo_try_move_all_in) X(yo_try_drop) X(yo_try_drop_checking)                  \
  X(yo_try_drop_checking_madrasi) X(yo_try_drop_checking_annan) X(yo_try_drop_checking_anhoku)          \
  X(yo_try_drop_checking_taimen) X(yo_try_drop_checking_haimen) X(yo_try_drop_checking_neko)            \
  X(yo_try_drop_checking_nekoneko) X(yo_try_drop_all_in) X(yo_gen_drops) X(yo_gen_drops_blocking)       \
  X(yo_gen_drops_blocking_lend) X(yo_gen_drops_imitator)
// std::int32_t (phase*): men of the attacker that can move.
#define TOVU_MOVABLE_COUNTS(X) X(hi_count_movable) X(hi_count_movable_xform)
// void (phase*): effective kinds under a transformation condition.
#define TOVU_XFORM_KINDS(X)                                                                             \
  X(xform_kinds_annan) X(xform_kinds_anhoku) X(xform_kinds_taimen) X(xform_kinds_haimen)                \
  X(xform_kinds_neko) X(xform_kinds_nekoneko) X(xform_kinds_point_mirror)
// int (phase*): 0, or -1 for an illegal position.
#define TOVU_SCANS(X)                                                                                   \
  X(scan_analysis) X(scan_analysis_xform) X(scan_analysis_tenjiku) X(scan_analysis_orphan_friend)       \
  X(scan_analysis_patrol) X(scan_analysis_madrasi) X(scan_analysis_madrasi_xform)                       \
  X(scan_analysis_isardam) X(scan_analysis_isardam_xform) X(scan_analysis_no_mimic)                     \
  X(scan_check_state) X(scan_check_state_xform) X(scan_check_state_tenjiku)                             \
  X(scan_check_state_orphan_friend) X(scan_check_state_patrol) X(scan_check_state_madrasi)              \
  X(scan_check_state_madrasi_xform) X(scan_check_state_isardam) X(scan_check_state_isardam_xform)       \
  X(scan_check_state_no_mimic)
// int (const phase* parent, const move*): 1 when the mover must pass the file rules.
#define TOVU_FILE_TESTS(X) X(dest_empty) X(dest_occupied)
// int (phase*, int pc, int kind, int from, int to, int sq2): 0 for a real check, -1 for none.
#define TOVU_CHECK_VALIDS(X) \
  X(hi_king_capture_ok) X(hi_king_capture_ok_isardam) X(yo_king_capture_ok) X(yo_king_capture_ok_isardam)
// int (phase* parent, move*, phase* child): 0 made, -1 illegal.
#define TOVU_MAKE_MOVES(X)                                                                              \
  X(hi_land_plain) X(hi_land_plain_search) X(hi_land_circe) X(hi_land_anticirce) X(hi_land_andernach)   \
  X(hi_land_rifle) X(hi_land_pwc) X(hi_land_pwc_search) X(hi_land_messigny) X(hi_land_messigny_search)  \
  X(yo_land_plain) X(yo_land_plain_search) X(yo_land_circe) X(yo_land_anticirce) X(yo_land_andernach)   \
  X(yo_land_rifle) X(yo_land_pwc) X(yo_land_pwc_search) X(yo_land_messigny) X(yo_land_messigny_search)  \
  X(hi_make_move) X(hi_make_move_full) X(hi_make_move_test) X(hi_make_move_test_full)                   \
  X(yo_make_move) X(yo_make_move_full) X(yo_make_move_test) X(yo_make_move_test_full)

// Piece handlers. (phase*, int square, int kind) -> std::int32_t: effect, check, movability.
#define TOVU_PIECE_QUERIES(X)                                                                           \
  X(hi_analyze_leap) X(hi_analyze_leap_plain) X(hi_analyze_leap_orphan_friend) X(hi_analyze_stepped_leap) \
  X(hi_analyze_mao_leap) X(hi_analyze_ride) X(hi_analyze_ride_plain) X(hi_analyze_ride_orphan_friend)   \
  X(hi_analyze_g_hop) X(hi_analyze_locust_hop) X(hi_analyze_jump_hop) X(hi_analyze_double_hop)          \
  X(hi_analyze_bent_hop) X(hi_analyze_jump) X(hi_analyze_equi_hop)                                      \
  X(yo_analyze_leap) X(yo_analyze_leap_plain) X(yo_analyze_leap_orphan_friend) X(yo_analyze_stepped_leap) \
  X(yo_analyze_mao_leap) X(yo_analyze_ride) X(yo_analyze_ride_plain) X(yo_analyze_ride_orphan_friend)   \
  X(yo_analyze_g_hop) X(yo_analyze_locust_hop) X(yo_analyze_jump_hop) X(yo_analyze_double_hop)          \
  X(yo_analyze_bent_hop) X(yo_analyze_jump) X(yo_analyze_equi_hop)                                      \
  X(hi_check_leap) X(hi_check_leap_plain) X(hi_check_leap_orphan_friend) X(hi_check_stepped_leap)       \
  X(hi_check_mao_leap) X(hi_check_ride) X(hi_check_ride_plain) X(hi_check_ride_orphan_friend)           \
  X(hi_check_g_hop) X(hi_check_locust_hop) X(hi_check_jump_hop) X(hi_check_double_hop)                  \
  X(hi_check_bent_hop) X(hi_check_jump) X(hi_check_equi_hop)                                            \
  X(yo_check_leap) X(yo_check_leap_plain) X(yo_check_leap_orphan_friend) X(yo_check_stepped_leap)       \
  X(yo_check_mao_leap) X(yo_check_ride) X(yo_check_ride_plain) X(yo_check_ride_orphan_friend)           \
  X(yo_check_g_hop) X(yo_check_locust_hop) X(yo_check_jump_hop) X(yo_check_double_hop)                  \
  X(yo_check_bent_hop) X(yo_check_jump) X(yo_check_equi_hop)                                            \
  X(hi_movable_leap) X(hi_movable_stepped_leap) X(hi_movable_mao_leap) X(hi_movable_ride)               \
  X(hi_movable_g_hop) X(hi_movable_locust_hop) X(hi_movable_jump_hop) X(hi_movable_double_hop)          \
  X(hi_movable_bent_hop) X(hi_movable_pao_jump) X(hi_movable_jump) X(hi_movable_equi_hop)               \
  X(hi_movable_pao_locust_hop) X(yo_movable_leap) X(yo_movable_ride)
// (phase*, move*) -> int: Take&Make follow-up, 1 when a continuation exists.
#define TOVU_PIECE_MAKES(X)                                                                             \
  X(hi_can_make_leap) X(hi_can_make_stepped_leap) X(hi_can_make_mao_leap) X(hi_can_make_ride)           \
  X(hi_can_make_g_hop) X(hi_can_make_jump_hop) X(hi_can_make_double_hop) X(hi_can_make_bent_hop)        \
  X(hi_can_make_jump) X(hi_can_make_equi_hop)                                                           \
  X(yo_can_make_leap) X(yo_can_make_stepped_leap) X(yo_can_make_mao_leap) X(yo_can_make_ride)           \
  X(yo_can_make_g_hop) X(yo_can_make_jump_hop) X(yo_can_make_double_hop) X(yo_can_make_bent_hop)        \
  X(yo_can_make_jump) X(yo_can_make_equi_hop)
// (node*, phase*, move*) -> void: generation and retraction of one man.
#define TOVU_PIECE_GENERATORS(X)                                                                        \
  X(hi_gen_leap) X(hi_gen_lion_leap) X(hi_gen_stepped_leap) X(hi_gen_mao_leap) X(hi_gen_ride)           \
  X(hi_gen_rose_ride) X(hi_gen_g_hop) X(hi_gen_locust_hop) X(hi_gen_jump_hop) X(hi_gen_double_hop)      \
  X(hi_gen_bent_hop) X(hi_gen_pao_jump) X(hi_gen_jump) X(hi_gen_equi_hop) X(hi_gen_pao_locust_hop)      \
  X(yo_gen_leap) X(yo_gen_lion_leap) X(yo_gen_stepped_leap) X(yo_gen_mao_leap) X(yo_gen_ride)           \
  X(yo_gen_rose_ride) X(yo_gen_g_hop) X(yo_gen_locust_hop) X(yo_gen_jump_hop) X(yo_gen_double_hop)      \
  X(yo_gen_bent_hop) X(yo_gen_pao_jump) X(yo_gen_jump) X(yo_gen_equi_hop) X(yo_gen_pao_locust_hop)      \
  X(hi_retract_leap) X(hi_retract_ride) X(hi_retract_bent_hop) X(yo_retract_leap) X(yo_retract_ride)    \
  X(yo_retract_bent_hop)
// (phase*, move* candidate) -> int: 0 as soon as one candidate is accepted, else 1.
#define TOVU_PIECE_TESTS(X)                                                                             \
  X(hi_test_leap) X(hi_test_lion_leap) X(hi_test_stepped_leap) X(hi_test_mao_leap) X(hi_test_ride)      \
  X(hi_test_g_hop) X(hi_test_locust_hop) X(hi_test_jump_hop) X(hi_test_double_hop) X(hi_test_bent_hop)  \
  X(hi_test_pao_jump) X(hi_test_jump) X(hi_test_equi_hop) X(hi_test_pao_locust_hop)                     \
  X(yo_test_leap) X(yo_test_lion_leap) X(yo_test_stepped_leap) X(yo_test_mao_leap) X(yo_test_ride)      \
  X(yo_test_g_hop) X(yo_test_locust_hop) X(yo_test_jump_hop) X(yo_test_double_hop) X(yo_test_bent_hop)  \
  X(yo_test_pao_jump) X(yo_test_jump) X(yo_test_equi_hop) X(yo_test_pao_locust_hop)

#define TOVU_DECLARE_SYMMETRY(n) int n(phase* position);
#define TOVU_DECLARE_SUFFIX(n) int n(const phase* position, char* buffer);
#define TOVU_DECLARE_HASH_MOVE(n) void n(const phase* parent, phase* child, int from, int to);
#define TOVU_DECLARE_CANDIDATE_TEST(n) int n(phase* position, move* candidate);
#define TOVU_DECLARE_POSITION_TEST(n) int n(phase* position);
#define TOVU_DECLARE_NODE_GENERATOR(n) void n(node* ndp, phase* php);
#define TOVU_DECLARE_EMITTER(n) void n(node* ndp, phase* php, move* mvp);
#define TOVU_DECLARE_COUNT(n) std::int32_t n(phase* position);
#define TOVU_DECLARE_XFORM(n) void n(phase* position);
#define TOVU_DECLARE_FILE_TEST(n) int n(const phase* parent, const move* mvp);
#define TOVU_DECLARE_CHECK_VALID(n) int n(phase* position, int pc, int kind, int from, int to, int sq2);
#define TOVU_DECLARE_MAKE_MOVE(n) int n(phase* parent, move* mvp, phase* child);
#define TOVU_DECLARE_PIECE_QUERY(n) std::int32_t n(phase* position, int sq, int kind);

TOVU_SYMMETRY_FILTERS(TOVU_DECLARE_SYMMETRY)
TOVU_SYMMETRY_MARKS(TOVU_DECLARE_SYMMETRY)
TOVU_MOVE_SUFFIXES(TOVU_DECLARE_SUFFIX)
TOVU_HASH_MOVES(TOVU_DECLARE_HASH_MOVE)
TOVU_TEST_MOVES(TOVU_DECLARE_CANDIDATE_TEST)
TOVU_TEST_DROPS(TOVU_DECLARE_CANDIDATE_TEST)
TOVU_NO_MOVES(TOVU_DECLARE_POSITION_TEST)
TOVU_NODE_GENERATORS(TOVU_DECLARE_NODE_GENERATOR)
TOVU_EMITTERS(TOVU_DECLARE_EMITTER)
TOVU_MOVABLE_COUNTS(TOVU_DECLARE_COUNT)
TOVU_XFORM_KINDS(TOVU_DECLARE_XFORM)
TOVU_SCANS(TOVU_DECLARE_POSITION_TEST)
TOVU_FILE_TESTS(TOVU_DECLARE_FILE_TEST)
TOVU_CHECK_VALIDS(TOVU_DECLARE_CHECK_VALID)
TOVU_MAKE_MOVES(TOVU_DECLARE_MAKE_MOVE)
TOVU_PIECE_QUERIES(TOVU_DECLARE_PIECE_QUERY)
TOVU_PIECE_MAKES(TOVU_DECLARE_CANDIDATE_TEST)
TOVU_PIECE_GENERATORS(TOVU_DECLARE_EMITTER)
TOVU_PIECE_TESTS(TOVU_DECLARE_CANDIDATE_TEST)

}  // namespace tovu
