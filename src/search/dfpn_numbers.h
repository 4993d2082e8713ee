// Numbers of the df-pn searches: per-ply thresholds, aggregation of the children's proof
// and disproof numbers, child selection, the steps of a settled node and the ordering of
// a freshly generated child list.
//
// A child with both numbers 0 (dead or loop-pending) is empty: minima and selection skip
// it, sums count it as 0.
#pragma once

#include <array>
#include <cstdint>

#include "core/node.h"
#include "core/position.h"

namespace tovu {

// A limited sum above this is replaced by the largest single number.
inline constexpr std::uint64_t SUM_LIMIT = 10000000;

// Unknown steps.
inline constexpr std::uint16_t STEPS_UNKNOWN = 0xffff;

// The ordering priority of a child: the low four bits of its move's flags2.
inline constexpr std::uint8_t MV2_PRIORITY_MASK = 0x0f;

// Thresholds by ply, `thresh_size` entries each (the per-ply size of the current line).
extern std::uint32_t* pn_thresh;
extern std::uint32_t* dn_thresh;
extern int thresh_size;

// Allocates both arrays zero-filled with `plies` entries (an earlier pair is released);
// an allocation failure ends the run.
void alloc_thresholds(int plies);
// Releases both arrays (tests and the reset of a problem).
void free_thresholds();

inline bool is_empty_child(const node* c) { return c->PR_NO == 0 && c->DP_NO == 0; }
inline bool is_proven(const node* c) { return c->PR_NO == 0 && c->DP_NO == INFINITE; }
inline bool is_disproven(const node* c) { return c->PR_NO == INFINITE && c->DP_NO == 0; }

// Least number over the children that are not empty; INFINITE when there is none.
std::uint32_t min_pn_children(const node* nd);
std::uint32_t min_dn_children(const node* nd);

// Limited sums: INFINITE as soon as one child's number is; NF_SHARED children count once,
// by their largest number; a total above SUM_LIMIT gives the largest single number.
std::uint32_t sum_pn_children(const node* nd);
std::uint32_t sum_dn_children(const node* nd);

// The node's own numbers from its children: an OR node takes the least proof number and
// the sum of the disproof numbers, an AND node the sum of the proof numbers and the least
// disproof number.
void aggregate_or_node(node* nd);
void aggregate_and_node(node* nd);

// The child to search next (null when every child is empty) and in `second` the second-
// best number. Ties go to a later child whose other number exceeds that of the first child
// with the least number; the scan stops at a child settled in the node's favour.
node* select_child_min_pn(node* nd, std::uint32_t& second);
node* select_child_min_dn(node* nd, std::uint32_t& second);
// As select_child_min_dn, skipping NF_EXCLUDED children too.
node* select_child_min_dn_devil(node* nd, std::uint32_t& second);

// Thresholds of ply d + 1 for the child selected at the node of ply d, cut to INFINITE.
// Below an OR node the proof threshold is bounded by the second-best number; below an AND
// node and every devil node the disproof threshold is. The bound passes the second by 1, or,
// while a threshold_growth_scope(k) lasts, by a k-th of it (1 at least): the selected child
// is searched longer before its sibling takes over.
inline constexpr std::uint32_t RESEARCH_THRESHOLD_GROWTH = 4;  // a quarter, in the verification's re-searches
extern std::uint32_t threshold_growth;                          // 0: by 1
class threshold_growth_scope {
 public:
  explicit threshold_growth_scope(std::uint32_t share) : kept_(threshold_growth) { threshold_growth = share; }
  ~threshold_growth_scope() { threshold_growth = kept_; }
  threshold_growth_scope(const threshold_growth_scope&) = delete;
  threshold_growth_scope& operator=(const threshold_growth_scope&) = delete;

 private:
  std::uint32_t kept_;
};
void set_or_child_thresholds(int d, const node* parent, const node* child, std::uint32_t second);
void set_and_child_thresholds(int d, const node* parent, const node* child, std::uint32_t second);

// Whether the node of ply d is still to be searched against its thresholds.
bool below_thresholds(int d, const node* nd);

// Largest known steps of a proven / disproven child; STEPS_UNKNOWN when none.
std::uint16_t max_steps_proven(const node* nd);
std::uint16_t max_steps_disproven(const node* nd);
// Least known steps of a disproven child; STEPS_UNKNOWN when none.
std::uint16_t min_steps_disproven(const node* nd);
// Least steps of a proven child, at most `length` (so `length` when there is none).
std::uint16_t min_steps_proven(const node* nd);

// Stable sort of the child list by priority: ascending, descending under Maxi or Mini.
void sort_children_by_priority(node* nd);

// A set of squares: squares 0 to 53 in `lo` (bit = square), 54 to 80 in `hi`
// (bit = square - 53).
#pragma pack(push, 4)
struct square_set {
  std::uint64_t lo;
  std::uint32_t hi;
};
#pragma pack(pop)
static_assert(sizeof(square_set) == 12);

inline bool in_set(const square_set& s, int sq) {
  if (sq < 54) return sq >= 0 && ((s.lo >> sq) & 1);
  return sq <= 80 && ((s.hi >> (sq - 53)) & 1);
}

// What a man of each code attacks from each square on an empty board, for the attacker
// and for the defender; only ever ORed into.
extern square_set hi_attack_table[49][81];
extern square_set yo_attack_table[49][81];

// The sets of the position of the last setup_ordering_bitboards.
extern square_set yo_king_zone;   // next to the defender king
extern square_set hi_king_zone;   // next to the attacker king
extern square_set yo_attack_set;  // attacked by the defender's and neutral men, kings aside
extern square_set hi_attack_set;  // attacked by the attacker's and neutral men, kings aside

// ORs the leap and ride destinations of every code with a record into the attack tables.
void build_ordering_bitboards();
// Empties both attack tables (the reset of a problem).
void clear_ordering_bitboards();
// Recomputes the four current sets for a position.
void setup_ordering_bitboards(const phase* position);

// A position's board with the squares its men attack counted up to three: yo[k] and hi[k]
// hold the squares attacked by more than k of the men of the two sets.
struct ordering_base {
  std::uint8_t board[81];
  std::array<square_set, 3> yo;
  std::array<square_set, 3> hi;
};
void setup_ordering_base(ordering_base& base, const phase* position);
// As setup_ordering_bitboards; where the board differs from the base's on the squares of
// the position's move alone, the sets are derived from the base's counts.
void setup_ordering_bitboards(const ordering_base& base, const phase* position);
// Clears hi_attack_set; then for an attacker side byte (0x80) makes it the attacker entry
// of (code, square), otherwise adds the defender entry to yo_attack_set.
void add_attack_bitboard(int square, int code, std::uint8_t side);

// Classes of a square, 0 to 3: 2 when attacked, plus 1 when next to the king; the
// defender's side and the attacker's side.
inline int dfpn_square_class(int square) {
  return (in_set(yo_attack_set, square) ? 2 : 0) + (in_set(yo_king_zone, square) ? 1 : 0);
}
inline int dfpn_hi_square_class(int square) {
  return (in_set(hi_attack_set, square) ? 2 : 0) + (in_set(hi_king_zone, square) ? 1 : 0);
}

}  // namespace tovu
