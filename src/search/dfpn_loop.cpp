#include "core/line.h"
#include "search/dfpn_loop.h"

#include <cstdint>

#include "core/rule_words.h"
#include "moves/legality.h"
#include "search/node_hash.h"

namespace tovu {

namespace {

inline constexpr std::int32_t REP_TESTS_OFF = 0x7fffffff;

// The position of the current line at ply k, null outside it.
inline const phase* line_phase(int k) { return k >= 0 && k < path_size ? path_phase[k] : nullptr; }

inline bool same_keys(const phase* p, std::uint64_t board_key, std::uint32_t hand_key) {
  return p->board_key == board_key && p->hand_key == hand_key;
}

}  // namespace

int dfpn_loop_check(const node* child) {
  // The deepest earlier ply of the line with the same position, looked for first: mostly
  // there is none, and the table chain need not be walked.
  const int d = child->depth;
  int found = -1;
  for (int k = d - 2; k >= 0; k -= 2) {
    const phase* p = line_phase(k);
    if (p == nullptr) break;
    if (same_keys(p, child->board_key, child->hand_key)) {
      found = k;
      break;
    }
  }
  if (found < 0) return 0;
  // A loop when the defender's table holds the position at that ply or shallower.
  for (const node* e = yo_node_hash[node_bucket(child)]; e; e = e->hash_next) {
    if (e->depth <= found && e->board_key == child->board_key && e->hand_key == child->hand_key) {
      return -1;
    }
  }
  return 0;
}

int path_repetition_check(node* child, const phase* position, int mask) {
  if (rep_limit == REP_TESTS_OFF) return 0;
  bool all_checks = (position->check_state & mask) != 0;
  for (int k = child->depth - 2; k >= 0; k -= 2) {
    const phase* p = line_phase(k);
    if (p == nullptr) break;
    if (!(p->check_state & mask)) all_checks = false;
    if (!same_keys(p, child->board_key, child->hand_key)) continue;
    const node* earlier = path_node[k];
    const int c = earlier ? earlier->rep : 0;
    child->rep = static_cast<std::uint16_t>(c + 1);
    child->flags |= NF_LOOP;
    if (c < rep_limit) return 0;
    return all_checks ? -1 : -2;
  }
  return 0;
}

int phase_repetition_check(phase* position, int mask) {
  if (rep_limit == REP_TESTS_OFF || position->depth < 2) return 0;
  for (int k = position->depth - 2; k >= 0; k -= 2) {
    const phase* p = line_phase(k);
    if (p == nullptr || !(p->check_state & mask)) return 0;
    if (same_keys(p, position->board_key, position->hand_key)) {
      const node* earlier = path_node[k];
      if (earlier && earlier->rep >= rep_limit) return -1;
    }
  }
  return 0;
}

}  // namespace tovu
