#include "core/line.h"
#include "search/dfpns_sub.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/emit.h"
#include "moves/goal.h"
#include "moves/hash_keys.h"
#include "moves/legality.h"
#include "moves/make_move.h"
#include "moves/reply_filter.h"
#include "moves/rule_hooks.h"
#include "moves/side.h"
#include "pieces/piece.h"
#include "search/dfpn_loop.h"
#include "search/dfpn_numbers.h"
#include "search/diag.h"
#include "search/node_hash.h"
#include "search/pool.h"
#include "search/post.h"
#include "search/print.h"
#include "search/services.h"
#include "search/shared_mark.h"

namespace tovu {

namespace {

// Flags that survive a change of state; a loop-pending node keeps only the table bits.
constexpr std::uint16_t KEEP_BITS = NF_LOOP | NF_HASHED;
constexpr std::uint16_t PROVEN_BITS = NF_PROVEN | NF_SETTLED;
constexpr std::uint16_t DISPROVEN_BITS = NF_DISPROVEN | NF_SETTLED;
constexpr std::uint16_t DEAD_BITS = NF_DEAD | NF_SETTLED;
constexpr std::uint16_t LOOP_BITS = NF_LOOP | NF_SETTLED;
constexpr std::uint16_t FAILED_GOAL_BITS = NF_ILLEGAL_REP | NF_SETTLED;
constexpr std::uint16_t LOOP_RESET_MASK = 0xe7ff;  // clears NF_LOOP and NF_SETTLED

void set_proven(node* n, std::uint16_t steps) {
  n->PR_NO = 0;
  n->DP_NO = INFINITE;
  n->steps = steps;
  n->flags = static_cast<std::uint16_t>((n->flags & KEEP_BITS) | PROVEN_BITS);
}

void set_disproven(node* n, std::uint16_t steps) {
  n->PR_NO = INFINITE;
  n->DP_NO = 0;
  n->steps = steps;
  n->flags = static_cast<std::uint16_t>((n->flags & KEEP_BITS) | DISPROVEN_BITS);
}

// (0, 0): dead, or a failed goal, with the usual kept bits.
void set_empty(node* n, std::uint16_t bits) {
  n->PR_NO = 0;
  n->DP_NO = 0;
  n->flags = static_cast<std::uint16_t>((n->flags & KEEP_BITS) | bits);
}

void set_loop_pending(node* n) {
  n->PR_NO = 0;
  n->DP_NO = 0;
  n->flags = static_cast<std::uint16_t>((n->flags & NF_HASHED) | LOOP_BITS);
}

bool tracing() { return (xx_bits & XX_TRACE_LINES) && output_file != nullptr; }

void child_note(const node* c, const char* text) {
  if (tracing()) trace_child_note(c, text);
}

// A child taken out of the count without a search: loop-pending, or off the prescribed line.
void park_child(node* c, phase* parent_position, const char* text) {
  set_loop_pending(c);
  --parent_position->nchild;
  child_note(c, text);
}
void off_prescribed_line(node* c, phase* parent_position) {
  set_empty(c, DEAD_BITS);
  --parent_position->nchild;
  child_note(c, "指定手順外");
}
bool outside_prescribed_line(int depth, const phase* child_position) {
  return upstream_cap > 0 && depth <= upstream_count && move_matches_upstream(child_position) == 0;
}
void node_note(const node* n, const char* text) {
  if (tracing()) trace_node_note(n, text);
}

bool reanalyse_children() {
  return (cond_bits & COND_TJ) || role_pc.orphan_pc != 0xff || role_pc.friend_pc != 0xff;
}

bool is_drop(const move& m) { return m.from == NOP; }
bool is_king_move(const move& m) { return (m.pc & B_PC_MASK) == PC_OU; }
bool captures(const move& m) { return m.cap != 0xff; }

void mark_path_end(int d) {
  if (d + 1 < path_size && path_phase[d + 1]) path_phase[d + 1]->flags |= PF_PATH_END;
}

void store_hi(node* n) { hi_node_hash_store(n); }
void store_yo(node* n) { yo_node_hash_store(n); }

// The entry of every node function: counters, trace, and the /T depth bound. True when
// the visit ends there.
bool enter_node(node* ndp) {
  if (++dfpn_count >= next_progress) {
    timer_tick();
    if (dfpn_count >= 1000000) {
      const std::uint32_t millions = dfpn_count / 1000000 * 1000000;
      dfpn_count -= millions;
      next_progress -= millions;
    }
  }
  const int d = ndp->depth;
  TOVU_CHECK(d >= 0 && d < path_size && d + 1 < thresh_size);
  if (tracing()) {
    trace_rule();
    trace_node(ndp, pn_thresh[d], dn_thresh[d]);
  }
  if (trace_depth > 0) {
    if (d >= 1 && d <= trace_depth) {
      trace_move_line(path_phase[d]);
      if (node_proven(ndp)) print_mate_trace(path_phase[d]);
    }
    if (d >= trace_depth) {
      set_disproven(ndp, 0);
      return true;
    }
  }
  return false;
}

// Rebuilds the child's position into path_phase[d + 1] and makes it the line's next node.
// Side 0: the child was reached by an attacker move. `analyse` false: a position of the
// attacker's to move in the directmate search, whose generation reads no analysis.
template <int Side>
void enter_child(int d, node* c, bool analyse = true) {
  TOVU_CHECK(d + 1 < path_size && path_phase[d + 1] != NULL);
  phase* child = path_phase[d + 1];
  if (Side == 0) {
    hi_apply_move_record(path_phase[d], &c->mv, child);
  } else if (analyse) {
    yo_apply_move_record(path_phase[d], &c->mv, child);
  } else {
    yo_apply_move_record_unanalysed(path_phase[d], &c->mv, child);
  }
  child->board_key = c->board_key;
  child->hand_key = c->hand_key;
  path_node[d + 1] = c;
}

// The children's keys and moves from their positions; a child that repeats a position of
// its side's stretch of checks too often is removed. Side 0: attacker moves.
template <int Side>
void first_pass(node* ndp, phase* pos) {
  const bool perpetual = (options & side<Side>::perpetual_option) || run_state == RS_COOK_CHECK;
  for (node* c = ndp->next; c;) {
    node* sibling = c->sibling;
    phase* cp = c->php;
    const bool other = (cp->mv.flags & MV_OTHER_SIDE) != 0;
    if ((Side == 0) != other) {
      hi_hash_update(pos, cp);
    } else {
      yo_hash_update(pos, cp);
    }
    c->board_key = cp->board_key;
    c->hand_key = cp->hand_key;
    c->mv = cp->mv;
    // The second pass looks the child up in the other side's table: its chain head is
    // fetched meanwhile.
    __builtin_prefetch(&(Side == 0 ? yo_node_hash : hi_node_hash)[node_bucket(c)]);
    if (perpetual && c->depth >= 2) {
      if (reanalyse_children()) slot.scan_analysis(cp);
      const bool checked = (cp->check_state & (Side == 0 ? CS_YO_CHECKED : CS_HI_CHECKED)) != 0;
      if (checked && (Side == 0 ? hi_perpetual_check_count(cp, c) : yo_perpetual_check_count(cp, c)) == 1) {
        child_note(c, "連続王手ループ");
        remove_child(pos, ndp, c);
      }
    }
    c = sibling;
  }
}

// Removes a child in the second pass, whose position the pass holds.
void drop_child(phase* pos, node* ndp, node* c, phase* cp, const char* text) {
  child_note(c, text);
  remove_child(pos, ndp, c);
  phase_free(cp);
}

// The whole defender node is settled at once while its second pass holds `cp` (the
// position of `current`): that position and those of the children not yet classified are
// released (the earlier ones were released already), then every child is freed.
void settle_at_once(node* ndp, phase* pos, node* current, phase* cp) {
  phase_free(cp);
  for (node* c = current->sibling; c; c = c->sibling) {
    if (c->php) {
      phase_free(c->php);
      c->php = nullptr;
    }
  }
  free_subtree(ndp->next);
  ndp->next = nullptr;
  pos->nchild = 0;
}

// A proven child found in a table whose own move mated under a refused drop: only a mate
// by that very move (steps 0) is refused; a longer line after the drop stands.
bool refused_drop_mate(const node* c, phase* cp) {
  return (c->flags & NF_SETTLED) && node_proven(c) && c->steps == 0 && pawn_drop_rule_ok(cp) == 0;
}

// The four shapes of a pointless attacker return (check by drop or move, king step, and the
// attacker's man going back).
bool shape_loop(const node* c) {
  const int d = c->depth;
  const node* pn = path_node[d - 2];
  const node* nn = path_node[d - 1];
  if (!pn || !nn) return false;
  const move& p = pn->mv;
  const move& n = nn->mv;
  const move& m = c->mv;
  if (p.to == NOP) return false;  // the root's empty move
  if (is_drop(p)) {
    if (is_king_move(n) && m.from == p.to && m.to == n.from) return true;
    if (n.to == p.to && captures(n) && is_drop(m) && m.to == n.from) {
      add_attack_bitboard(p.to, n.pc, B_YO);
      if (dfpn_square_class(p.to) != 0) return true;
    }
    return false;
  }
  if (is_king_move(n) && n.to == p.to && captures(n) && is_drop(m) && m.pc == p.pc && m.to == p.from) return true;
  return !(p.flags & MV_PROMOTE) && is_king_move(n) && !(n.to == p.to && captures(n)) && m.from == p.to &&
         m.to == p.from && m.pc == p.pc && !(m.flags & MV_PROMOTE);
}

// Defender children found in a table at ply >= 4, kept for the transposition marks: these
// are made for the batch at once, in the same order, after the children's classification
// (nothing there reads the marks, and the subtrees walked are not the own one).
struct transposition_batch {
  const node* found[SHARED_MARK_BATCH];
  int count = 0;
};

void mark_transpositions(transposition_batch& batch) {
  if (batch.count == 0) return;
  const int d = batch.found[0]->depth;
  mark_shared_transpositions(path_node[d - 4], path_node[d - 3], d, batch.found, batch.count);
  batch.count = 0;
}

void add_transposition(transposition_batch& batch, const node* c) {
  batch.found[batch.count++] = c;
  if (batch.count == SHARED_MARK_BATCH) mark_transpositions(batch);
}

void set_priority(node* c, int priority) {
  c->mv.flags2 = static_cast<std::uint8_t>((c->mv.flags2 & ~MV2_PRIORITY_MASK) | priority);
}

// The ordering sets of the children of one node, derived from the node's own, which are
// counted at the first child that reads them.
struct ordering_parent {
  explicit ordering_parent(const phase* p) : pos(p) {}
  const phase* pos;
  bool ready = false;
  ordering_base base;
  void setup(const phase* cp) {
    if (!ready) {
      setup_ordering_base(base, pos);
      ready = true;
    }
    setup_ordering_bitboards(base, cp);
  }
};

void order_attacker_child(node* c, const phase* cp, ordering_parent& parent) {
  parent.setup(cp);
  const int o = dfpn_square_class(c->mv.to);
  const int m = dfpn_hi_square_class(c->mv.to);
  int priority = 2;
  if (o == 1) priority = m ? 1 : 5;
  if (o == 2) priority = m ? 4 : 7;
  if (o == 3) priority = m ? 3 : 6;
  set_priority(c, priority);
}

void order_defender_child(node* c, const phase* cp, ordering_parent& parent) {
  const move& mv = c->mv;
  if (captures(mv)) {
    set_priority(c, is_king_move(mv) ? 2 : 1);
    return;
  }
  if (is_king_move(mv)) {
    set_priority(c, 7);
    return;
  }
  parent.setup(cp);
  const int o = dfpn_square_class(mv.to);
  const int king = cp->yo_king;
  const bool near = king != NOP && std::abs(mv.to / 9 - king / 9) <= 1 && std::abs(mv.to % 9 - king % 9) <= 1;
  if (!near) {
    set_priority(c, o == 0 ? 8 : 6);
    return;
  }
  const int m = dfpn_hi_square_class(mv.to);
  if (o == 1) {
    set_priority(c, m <= 1 ? 4 : 9);
  } else {
    set_priority(c, m <= 1 ? 3 : 5);
  }
}

void recount_children(node* ndp, phase* pos) {
  int live = 0;
  for (const node* c = ndp->next; c; c = c->sibling) {
    if (!is_empty_child(c)) ++live;
  }
  pos->nchild = static_cast<std::int16_t>(live);
}

// A node whose children are all (0, 0): with a loop-pending child it goes on; with only
// dead ones it is itself outside the prescribed line. True when the visit ends.
bool only_dead_children(node* ndp, void (*store)(node*)) {
  bool dead = false;
  for (const node* c = ndp->next; c; c = c->sibling) {
    if (c->flags & NF_LOOP) return false;
    if (c->flags & NF_DEAD) dead = true;
  }
  if (!dead) return false;
  free_subtree(ndp->next);
  ndp->next = nullptr;
  set_empty(ndp, DEAD_BITS);
  node_note(ndp, "指定手順外");
  store(ndp);
  return true;
}

// The /T traversal: every child once, down to the trace depth. Side: the side to move.
template <int Side>
void trace_children_once(node* ndp, void (*partner)(node*)) {
  const int d = ndp->depth;
  for (node* c = ndp->next; c;) {
    node* sibling = c->sibling;  // the partner may free c
    enter_child<Side>(d, c);
    partner(c);
    path_node[d + 1] = nullptr;
    mark_path_end(d);
    c = sibling;
  }
}

// Resets the first loop-pending child for a new search; false when there is none. A
// settled child never counts, so that the reset cannot repeat for ever.
bool reset_loop_child(node* ndp, node* (*find)(node*)) {
  for (node* c = ndp->next; c; c = c->sibling) {
    if (!(c->flags & NF_LOOP) || !is_empty_child(c)) continue;
    c->PR_NO = 1;
    c->DP_NO = 1;
    c->flags &= LOOP_RESET_MASK;
    find(c);
    return true;
  }
  return false;
}

// The MID loop. Side: the side to move at the node (0 OR, 1 AND).
template <int Side>
void iterate(node* ndp, void (*partner)(node*)) {
  const int d = ndp->depth;
  const bool lazy_entry = Side == 1 && partner == hi_dfpn_direct && lazy_child_analysis && trace_depth == 0 &&
                          !tracing() && path_phase[d]->hi_king == NOP;
  for (;;) {
    if (Side == 0) {
      aggregate_or_node(ndp);
    } else {
      aggregate_and_node(ndp);
    }
    if ((xx_bits & XX_TRACE_CHILDREN) && output_file) trace_children(ndp);
    if (below_thresholds(d, ndp)) {
      std::uint32_t second = 0;
      node* c = Side == 0 ? select_child_min_pn(ndp, second) : select_child_min_dn(ndp, second);
      if (c == nullptr) break;
      if (Side == 0) {
        set_or_child_thresholds(d, ndp, c, second);
      } else {
        set_and_child_thresholds(d, ndp, c, second);
      }
      enter_child<Side>(d, c, !lazy_entry);
      partner(c);  // c may have freed itself: it is not touched again
      mark_path_end(d);
      path_node[d + 1] = nullptr;
      if (tracing()) {
        trace_node(ndp, pn_thresh[d], dn_thresh[d]);
        std::fflush(output_file);
      }
      continue;
    }
    const bool proven = node_proven(ndp);
    const bool disproven = node_disproven(ndp);
    const bool has_children = ndp->next != nullptr;
    // A result reached through the children sets only the steps: the proven and disproven
    // flags with NF_SETTLED mark the results decided at the node itself (a mate, an
    // escape, a leaf), which the post-processing takes as final; a proof through the
    // children may still be one that the tree does not show and gets corrected there.
    const auto steps_after = [has_children](std::uint16_t s) {
      return has_children ? static_cast<std::uint16_t>(s + 1) : static_cast<std::uint16_t>(0);
    };
    if (Side == 0 && disproven) {
      if (reset_loop_child(ndp, yo_node_hash_find)) continue;
      ndp->steps = steps_after(max_steps_disproven(ndp));
    } else if (Side == 0 && proven) {
      ndp->steps = steps_after(min_steps_proven(ndp));
    } else if (Side == 1 && proven) {
      if (reset_loop_child(ndp, hi_node_hash_find)) continue;
      ndp->steps = steps_after(max_steps_proven(ndp));
    } else if (Side == 1 && disproven) {
      ndp->steps = steps_after(min_steps_disproven(ndp));
    }
    break;
  }
}

// While a node makes its children: a node that makes again the children freed at a
// shortage does so with the length and run state of their first making, so that the same
// children come in the same order; another notes the context it makes them in.
class regrow_scope {
 public:
  explicit regrow_scope(node* ndp) : active_((ndp->flags & NF_REGROW) != 0) {
    if (!active_) {
      ndp->flags |= expansion_tag();
      return;
    }
    const regrow_context& c = regrow_contexts[(ndp->flags & NF_REGROW) >> NF_REGROW_SHIFT];
    kept_length_ = length;
    kept_state_ = run_state;
    length = c.length;
    run_state = c.state;
  }
  ~regrow_scope() {
    if (!active_) return;
    length = kept_length_;
    run_state = kept_state_;
  }
  regrow_scope(const regrow_scope&) = delete;
  regrow_scope& operator=(const regrow_scope&) = delete;

 private:
  bool active_;
  std::uint16_t kept_length_ = 0;
  std::uint8_t kept_state_ = 0;
};

void finish_visit_trace(node* ndp, bool rule) {
  if (!tracing()) return;
  trace_node(ndp, pn_thresh[ndp->depth], dn_thresh[ndp->depth]);
  if (rule) {
    trace_rule();
  } else {
    std::fflush(output_file);
  }
}

// ---------------------------------------------------------------------------------------
// Attacker nodes.

// Classification of the attacker's children. Self: the self-mate's rules.
template <bool Self>
void classify_attacker_children(node* ndp, phase* pos) {
  const bool reanalyse = reanalyse_children();
  ordering_parent ordering(pos);
  transposition_batch batch;
  for (node* c = ndp->next; c;) {
    node* sibling = c->sibling;
    phase* cp = c->php;
    c->php = nullptr;
    if (reanalyse) slot.scan_analysis(cp);
    const int d = c->depth;
    if (!Self && d >= 2 && shape_loop(c)) {
      park_child(c, pos, "保留（ヌモロチェック）");
    } else if (!(options & OPT_HAS) && dfpn_loop_check(c) == -1) {
      park_child(c, pos, "保留（ループ）");
    } else if (outside_prescribed_line(d, cp)) {
      off_prescribed_line(c, pos);
    } else {
      yo_node_hash_find(c);
      if (c->PR_NO == 1 && c->DP_NO == 1) {
        if ((cp->check_state & CS_YO_CHECKED) && slot.yo_mated(cp) == 1) {
          if (goal_conditions_ok(cp) == 1) {
            if (Self) {
              set_disproven(c, 0);
              child_note(c, "失敗詰（受方玉詰）");
            } else {
              set_proven(c, 0);
              child_note(c, "詰");
            }
            yo_node_hash_store(c);
          } else {
            drop_child(pos, ndp, c, cp, Self ? "失敗詰（受方非条件適合詰）" : "失敗詰（非条件適合詰）");
            c = sibling;
            continue;
          }
        } else if (!(cp->check_state & CS_YO_CHECKED) && slot.yo_stalemated(cp) == 1) {
          drop_child(pos, ndp, c, cp, "ステイルメイト");
          c = sibling;
          continue;
        } else if (d >= length) {
          set_disproven(c, 0);
          child_note(c, "疑似逃れ（手数不足）");
          yo_node_hash_store(c);
        }
      } else if (refused_drop_mate(c, cp)) {
        drop_child(pos, ndp, c, cp, Self ? "非合法手（受方玉反則詰2）" : "非合法手（反則詰2）");
        c = sibling;
        continue;
      } else if (!Self && d >= 4) {
        add_transposition(batch, c);
      }
    }
    if (!Self) order_attacker_child(c, cp, ordering);
    phase_free(cp);
    c = sibling;
  }
  mark_transpositions(batch);
  if (!Self) sort_children_by_priority(ndp);
}

// An attacker node left without children. True when the visit ends.
template <bool Self>
bool attacker_without_children(node* ndp, phase* pos) {
  if (ndp->next) return false;
  if (!Self) {
    set_disproven(ndp, 0);
    node_note(ndp, "逃れ（王手なし）");
    hi_node_hash_store(ndp);
    return true;
  }
  if ((pos->check_state & CS_HI_CHECKED) && slot.hi_mated(pos) == 1) {
    if (goal_conditions_ok(pos) == 1) {
      set_proven(ndp, 0);
      node_note(ndp, "詰2");
      hi_node_hash_store(ndp);
    } else {
      set_empty(ndp, FAILED_GOAL_BITS);
      node_note(ndp, "失敗詰（非合法詰/非条件適合詰）");
    }
    return true;
  }
  set_disproven(ndp, 0);
  node_note(ndp, "王手なし逃れ");
  hi_node_hash_store(ndp);
  return true;
}

// The visit of an attacker node for the transposition marks, ended however it returns
// (the node may be freed by then).
class mark_visit {
 public:
  explicit mark_visit(const node* n) : ply_(n->depth) { begin_mark_visit(n); }
  ~mark_visit() { end_mark_visit(ply_); }
  mark_visit(const mark_visit&) = delete;
  mark_visit& operator=(const mark_visit&) = delete;

 private:
  int ply_;
};

template <bool Self>
void attacker_node(node* ndp) {
  if (enter_node(ndp)) return;
  const mark_visit visit(ndp);
  const int d = ndp->depth;
  phase* pos = path_phase[d];
  void (*partner)(node*) = Self ? yo_dfpn_self : yo_dfpn_direct;
  if (ndp->next == nullptr) {
    const regrow_scope regrow(ndp);
    pos->nchild = 0;
    if (cond_bits & (COND_NMO | COND_MNO)) {
      const std::uint8_t saved = check_mode;
      check_mode = 0xff;
      slot.hi_gen_moves(ndp, pos);
      check_mode = saved;
    } else {
      // Only the mate test reads the children's analysis before they are entered.
      defer_analysis = !Self && lazy_child_analysis ? 0xff : 0;
      slot.hi_gen_moves(ndp, pos);
      defer_analysis = 0;
    }
    nodes_lo += static_cast<std::uint32_t>(pos->nchild > 0 ? pos->nchild : 0);
    first_pass<0>(ndp, pos);
    if (cond_bits & COND_AS) {
      hi_filter_ascetic(ndp, pos);
    } else if (cond_bits & COND_GR) {
      hi_filter_greed(ndp, pos);
    }
    classify_attacker_children<Self>(ndp, pos);
  } else {
    recount_children(ndp, pos);
  }
  if (attacker_without_children<Self>(ndp, pos)) return;
  if (pos->nchild == 0 && only_dead_children(ndp, store_hi)) return;
  hi_node_hash_register(ndp);
  mark_path_end(d);
  if (trace_depth > 0) {
    trace_children_once<0>(ndp, partner);
    hi_node_hash_store(ndp);
    return;
  }
  iterate<0>(ndp, partner);
  finish_visit_trace(ndp, !Self);
  hi_node_hash_store(ndp);
}

// ---------------------------------------------------------------------------------------
// Defender nodes.

// The attacker's hand at `before` holds at least as much of every kind as at `now`.
bool hand_not_smaller(const phase* before, const phase* now) {
  for (int k = 0; k < HAND_KINDS; ++k) {
    if (before->hi_hand[k] < now->hi_hand[k]) return false;
  }
  return true;
}

// Classification of the defender's children. True when the node was settled at once (the
// visit then ends).
template <bool Self>
bool classify_defender_children(node* ndp, phase* pos) {
  const bool reanalyse = reanalyse_children();
  ordering_parent ordering(pos);
  for (node* c = ndp->next; c;) {
    node* sibling = c->sibling;
    phase* cp = c->php;
    c->php = nullptr;
    if (reanalyse) slot.scan_analysis(cp);
    const int d = c->depth;
    bool repeats = false;
    if (d >= 4 && path_phase[d - 4]) {
      const phase* p4 = path_phase[d - 4];
      const bool same_board = p4->board_key == cp->board_key;
      repeats = same_board && p4->hand_key == cp->hand_key;
      if (!Self && same_board && !repeats && p4->hi_king == NOP && !(cond_bits & COND_AS) &&
          hand_not_smaller(p4, cp) && run_state == RS_SEARCH) {
        // The attacker only lost material in a cycle. The result holds for this line
        // alone, so it is neither stored nor registered: a transposition searches anew.
        settle_at_once(ndp, pos, c, cp);
        set_disproven(ndp, 0);
        node_note(ndp, "疑似逃れ（持駒損攻め）");
        return true;
      }
    }
    if (!(options & OPT_YAS) && repeats) {
      park_child(c, pos, "保留（ループ）");
    } else if (outside_prescribed_line(d, cp)) {
      off_prescribed_line(c, pos);
    } else {
      hi_node_hash_find(c);
      if (c->PR_NO == 1 && c->DP_NO == 1) {
        const bool mates = (cp->check_state & CS_HI_CHECKED) && slot.hi_mated(cp) == 1;
        if (mates && Self && goal_conditions_ok(cp) == 1) {
          set_proven(c, 0);
          child_note(c, "詰");
          hi_node_hash_store(c);
        } else if (mates) {
          if (pawn_drop_rule_ok(cp) == 1) {
            settle_at_once(ndp, pos, c, cp);
            set_disproven(ndp, 0);
            node_note(ndp, Self ? "逃れ（非条件適合詰）" : "逃れ（攻方王詰）");
            yo_node_hash_store(ndp);
            return true;
          }
          drop_child(pos, ndp, c, cp, Self ? "非合法手（反則詰）" : "非合法手（攻方王反則詰）");
          c = sibling;
          continue;
        } else if (Self && d >= length) {
          settle_at_once(ndp, pos, c, cp);
          set_disproven(ndp, 0);
          node_note(ndp, "疑似逃れ（手数不足）");
          yo_node_hash_store(ndp);
          return true;
        }
      } else if (refused_drop_mate(c, cp)) {
        drop_child(pos, ndp, c, cp, Self ? "非合法手（反則詰2）" : "非合法手（攻方王反則詰2）");
        c = sibling;
        continue;
      }
    }
    if (!Self) order_defender_child(c, cp, ordering);
    phase_free(cp);
    c = sibling;
  }
  if (!Self) sort_children_by_priority(ndp);
  return false;
}

template <bool Self>
void defender_node(node* ndp) {
  if (enter_node(ndp)) return;
  const int d = ndp->depth;
  phase* pos = path_phase[d];
  void (*partner)(node*) = Self ? hi_dfpn_self : hi_dfpn_direct;
  if (!Self && d >= length) {
    if ((pos->check_state & CS_YO_CHECKED) && slot.yo_mated(pos) == 1) {
      if (goal_conditions_ok(pos) == 1) {
        set_proven(ndp, 0);
        node_note(ndp, "詰");
        yo_node_hash_store(ndp);
        return;
      }
      // A mate that fails the goal conditions is no line at all: the node leaves its
      // parent's list and is freed (callers do not touch it again).
      node_note(ndp, "失敗詰（非条件適合詰）");
      free_subtree(ndp->next);
      ndp->next = nullptr;
      if (d >= 1 && path_node[d - 1]) unlink_child(ndp, path_node[d - 1]);
      path_node[d] = nullptr;
      node_free(ndp);
      return;
    }
    set_disproven(ndp, 0);
    node_note(ndp, "疑似逃れ（手数不足）");
    yo_node_hash_store(ndp);
    return;
  }
  if (ndp->next == nullptr) {
    const regrow_scope regrow(ndp);
    pos->nchild = 0;
    // The children's positions are made again when they are entered; their classification
    // reads their analysis only for a check of the attacker's royal man.
    defer_analysis = !Self && lazy_child_analysis ? 0xff : 0;
    slot.yo_gen_moves(ndp, pos);
    defer_analysis = 0;
    nodes_lo += static_cast<std::uint32_t>(pos->nchild > 0 ? pos->nchild : 0);
    if (ndp->next == nullptr) {
      const bool goal = (pos->check_state & CS_YO_CHECKED) && slot.yo_mated(pos) == 1 && goal_conditions_ok(pos) == 1;
      if (!goal) {
        set_disproven(ndp, 0);
        node_note(ndp, "逃れ（受手なし）");
        yo_node_hash_store(ndp);
        return;
      }
    } else {
      first_pass<1>(ndp, pos);
      if (cond_bits & COND_AS) {
        yo_filter_ascetic(ndp, pos);
      } else if (cond_bits & COND_GR) {
        yo_filter_greed(ndp, pos);
      } else if (cond_bits & COND_MX) {
        yo_filter_maxi(ndp, pos);
      } else if (cond_bits & COND_MN) {
        yo_filter_mini(ndp, pos);
      }
      if (classify_defender_children<Self>(ndp, pos)) return;
    }
  } else {
    recount_children(ndp, pos);
  }
  if (ndp->next && pos->nchild == 0 && only_dead_children(ndp, store_yo)) return;
  if (Self && (ndp->next == nullptr || pos->nchild == 0)) {
    set_disproven(ndp, 0);
    node_note(ndp, "逃れ（受手なし）");
    return;
  }
  yo_node_hash_register(ndp);
  mark_path_end(d);
  if (trace_depth > 0) {
    trace_children_once<1>(ndp, partner);
    yo_node_hash_store(ndp);
    return;
  }
  iterate<1>(ndp, partner);
  finish_visit_trace(ndp, false);
  yo_node_hash_store(ndp);
}

// The drivers share everything but the node function and the ordering tables.
int run_root(node* root, void (*search)(node*), bool ordering) {
  run_state = RS_SEARCH;
  if (ordering) build_ordering_bitboards();
  root->php = nullptr;  // the root's position is path_phase[0]
  const int d = root->depth;
  TOVU_CHECK(d < path_size && d < thresh_size);
  path_node[d] = root;
  pn_thresh[d] = INFINITE;
  dn_thresh[d] = INFINITE;
  nodes_lo = 1;
  search(root);
  if (node_proven(root)) finish_proven_root(root);
  run_state = RS_SOLVE;
  return 0;
}

}  // namespace

void hi_dfpn_direct(node* ndp) { attacker_node<false>(ndp); }
void yo_dfpn_direct(node* ndp) { defender_node<false>(ndp); }
void hi_dfpn_self(node* ndp) { attacker_node<true>(ndp); }
void yo_dfpn_self(node* ndp) { defender_node<true>(ndp); }

int hi_root_direct(node* root) { return run_root(root, hi_dfpn_direct, true); }
int yo_root_direct(node* root) { return run_root(root, yo_dfpn_direct, true); }
int hi_root_self(node* root) { return run_root(root, hi_dfpn_self, false); }
int yo_root_self(node* root) { return run_root(root, yo_dfpn_self, false); }

}  // namespace tovu
