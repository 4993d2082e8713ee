/*
 * Searches help and helpself problems depth first: two pairs of mutually recursive functions, one
 * per family, alternate between the sides ply by ply up to the length of the problem. A node
 * generates its children, gives them hash keys, filters and prunes them, searches those that
 * remain and frees them before it returns. Goals are tested on the last ply, at nodes left without
 * moves, and sometimes ahead of the recursion on the children. The path_phase array is shared by
 * the whole recursion, and set_line keeps it ending at the position under test. A return value of
 * 1 means the node itself met a goal, which matters only to the COND_HS confirmation.
 */
#include "search/help_search.h"

#include <cstdint>
#include <cstring>

#include "core/line.h"
#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/emit.h"
#include "moves/goal.h"
#include "moves/hash_keys.h"
#include "moves/legality.h"
#include "moves/reply_filter.h"
#include "moves/rule_hooks.h"
#include "pieces/piece.h"
#include "search/child_prune.h"
#include "search/escape_table.h"
#include "search/line_table.h"
#include "search/pool.h"
#include "search/print.h"
#include "search/services.h"

namespace tovu {

namespace {

constexpr std::uint8_t ON = 0xff;
constexpr int ATTACKER = 0;
constexpr int DEFENDER = 1;

int last_ply() { return length; }

// Tested on entry to each search function, so once the limit is met the open recursion unwinds
// without generating anything more.
bool limit_reached() { return solutions >= sol_limit; }

void count_node() {
  if (++nodes_lo >= next_progress) timer_tick();
}

// Positions whose marks depend on more than the move: analysed again before generating.
bool reanalysed() {
  return (cond_bits & (COND_MD | COND_TJ)) || role_pc.orphan_pc != 0xff || role_pc.friend_pc != 0xff;
}

// The /T trace of a node; true when the node returns at once. `bounded`: a node that does
// not test a goal at its own depth stops at the trace depth.
bool traced_out(const phase* pos, bool bounded) {
  const int d = pos->depth;
  // The root is exempt (depth below 1), and a trace depth of 0 turns the trace off.
  if (trace_depth == 0 || d < 1) return false;
  if (d >= trace_depth && forward_probe == ON && (pos->flags & PF_RETRO)) return true;
  if (trace_move_line(pos) != 0) return true;
  return bounded && d >= trace_depth;
}

// The child is the line's last position.
void set_line(phase* child) {
  const int d = child->depth;
  // The terminating null takes the slot after the child, so the array needs room for d + 2
  // entries.
  TOVU_CHECK(d + 1 < path_size);
  path_phase[d] = child;
  path_phase[d + 1] = nullptr;
}

// Removes a child: its current-line entry (when its look-up made one), its position and
// its node. Side: who made the child's move.
template <int Side>
void free_child(node* ndp, phase* pos, node* c) {
  if (Side == ATTACKER) {
    hi_sph_remove_child(c);
  } else {
    yo_sph_remove_child(c);
  }
  remove_child(pos, ndp, c);
}

// Takes the head of the list each time, so it relies on every removal unlinking that child from
// ndp.
template <int Side>
void free_children(node* ndp, phase* pos) {
  while (ndp->next) free_child<Side>(ndp, pos, ndp->next);
}

// The generator is steered by the global check_mode, which is put back to 0 rather than to its
// former value. Later direct calls of slot.hi_gen_moves depend on that 0.
void gen_all_attacker_moves(node* ndp, phase* pos) {
  check_mode = ON;
  slot.hi_gen_moves(ndp, pos);
  check_mode = 0;
}

// The children's keys from the parent's; with the repetition filter of the side, a child
// that repeats a position of its side's stretch of checks too often is removed.
template <int Side>
void key_pass(node* ndp, phase* pos) {
  const bool filter = (options & (Side == ATTACKER ? OPT_HAS : OPT_YAS)) != 0;
  for (node* c = ndp->next; c;) {
    // The sibling is read first because remove_child below may take c out of the list.
    node* sibling = c->sibling;
    phase* cp = c->php;
    const bool other = (cp->mv.flags & MV_OTHER_SIDE) != 0;
    // The updater follows the owner of the man that moved, not the side to move: MV_OTHER_SIDE
    // swaps the two, so an attacker node with the flag set uses yo_hash_update.
    if ((Side == ATTACKER) != other) {
      hi_hash_update(pos, cp);
    } else {
      yo_hash_update(pos, cp);
    }
    // The node keeps its own copy of the keys and the move, taken before the repetition filter can
    // remove the child.
    c->board_key = cp->board_key;
    c->hand_key = cp->hand_key;
    c->mv = cp->mv;
    if (filter && c->depth > 1) {
      const bool checked = (cp->check_state & (Side == ATTACKER ? CS_YO_CHECKED : CS_HI_CHECKED)) != 0;
      if (checked && (Side == ATTACKER ? hi_perpetual_check(cp) : yo_perpetual_check(cp)) == 1) {
        remove_child(pos, ndp, c);
      }
    }
    c = sibling;
  }
}

// At most one filter runs, in the priority COND_AS, COND_GR, COND_MX, COND_MN, and the last two
// act on the defender's moves only.
template <int Side>
void reply_filters(node* ndp, phase* pos) {
  if (cond_bits & COND_AS) {
    (Side == ATTACKER ? hi_filter_ascetic : yo_filter_ascetic)(ndp, pos);
  } else if (cond_bits & COND_GR) {
    (Side == ATTACKER ? hi_filter_greed : yo_filter_greed)(ndp, pos);
  } else if (Side == DEFENDER && (cond_bits & COND_MX)) {
    yo_filter_maxi(ndp, pos);
  } else if (Side == DEFENDER && (cond_bits & COND_MN)) {
    yo_filter_mini(ndp, pos);
  }
}

// While a saved line is replayed only its move is searched. True when the child is skipped.
bool replay_skips(phase* cp) {
  // Siblings ahead of the saved move are skipped. Once the end of the saved line is reached
  // resume_open is cleared, and the siblings after it are searched normally.
  if (resume_open != ON) return false;
  const int d = cp->depth;
  TOVU_CHECK(d + 1 < path_size);
  const move& want = path_move[d];
  move& m = cp->mv;
  // Of the flags only the promotion bit has to agree; the saved flags are then copied over the
  // generated ones below.
  const bool same = m.pc == want.pc && m.kind == want.kind && m.from == want.from && m.to == want.to &&
                    m.reborn == want.reborn && m.sq2 == want.sq2 && m.reborn2 == want.reborn2 &&
                    ((m.flags ^ want.flags) & MV_PROMOTE) == 0;
  if (!same) return true;
  --nodes_lo;  // the saved count holds it
  m.flags = want.flags;
  m.flags2 = want.flags2;
  // A pc of 0xff ends the saved line. The extra decrement is made once, at that last move, and
  // clearing resume_open lets the search go on from there.
  if (path_move[d + 1].pc == 0xff) {
    --nodes_lo;
    resume_open = 0;
  }
  return false;
}

// Applies only to the first upstream_count plies, and not at all when upstream_cap is 0.
bool off_upstream(const node* c) {
  return upstream_cap != 0 && c->depth <= upstream_count && move_matches_upstream(c->php) == 0;
}

// The gate every node's recursion shares: the line set to the child, the resume replay,
// under 非王手 no move that gives check (`check_bit`) before the last ply, and the MOVES=
// pattern. True when the child is to be searched, as far as these tests go.
bool passes_common_skips(node* ch, std::uint8_t check_bit) {
  // The line is set even for a child that is then skipped. replay_skips changes the node count and
  // the move's flags, so this gate has to be called just once for each child.
  phase* cp = ch->php;
  set_line(cp);
  if (replay_skips(cp)) return false;
  if ((cond_bits & COND_MNO) && (cp->check_state & check_bit) && ch->depth < last_ply()) return false;
  return !off_upstream(ch);
}

// A no-move test that answered: the goal when the goal conditions hold, recorded unless
// the helpself confirmation is still to come.
bool goal_reached(phase* p, int test) {
  // With COND_HS set the function still answers true but records nothing. The confirmation code
  // clears that bit for its recording pass.
  if (test != 1 || goal_conditions_ok(p) != 1) return false;
  if (!(cond_bits & COND_HS)) record_found_mate(p);
  return true;
}

// The quick form of the comparison, by hash keys alone, used before the last ply; same_as_root
// compares the squares and the hand themselves.
bool same_as_root_keys(const phase* p) {
  const phase* root = path_phase[0];
  return p->board_key == root->board_key && p->hand_key == root->hand_key;
}

// The start position again: the board and the attacker's hand of kinds 1 to 21.
bool same_as_root(const phase* p) {
  const phase* root = path_phase[0];
  if (std::memcmp(p->board, root->board, BOARD_SQUARES) != 0) return false;
  for (int k = 1; k <= 21 && k < HAND_KINDS; ++k) {
    if (p->hi_hand[k] != root->hi_hand[k]) return false;
  }
  return true;
}

// The DSQC hint of help repetition: too many squares differ from the start to come back.
bool far_from_start(const phase* pos) {
  if (!(hints & HINT_DSQC)) return false;
  const int left = last_ply() - pos->depth;
  // With more than dsqc_td plies left the hint is not applied, which saves counting the squares.
  if (left > dsqc_td) return false;
  // With dsqc 2 and 3 plies left, 5 differing squares are still searched and 6 are cut.
  if (count_diff_from_root(pos) <= dsqc + left) return false;
  ++dsqc_cuts;
  return true;
}

// The 煙 bound: more men of the owner bits `mask` than the remaining plies can take.
bool too_many_men(const phase* child, std::uint8_t mask, int over) {
  // With 3 from half_remaining and `over` 1, four men are kept and five are too many. Callers pass
  // 1 or 2 depending on whose move led to the child.
  return (cond_bits & COND_2P) && count_owned_pieces(child, mask) - half_remaining(child) > over;
}

// Republican: a king of the side that is to be mated placed on each empty square in turn.
// Side ATTACKER: the defender's king (H#, H=); DEFENDER: the attacker's (HS#, HS=).
template <int Side>
int republican_probe(phase* p, bool stale) {
  constexpr std::uint8_t king = Side == ATTACKER ? (B_YO | PC_OU) : (B_HI | PC_OU);
  constexpr std::uint8_t own = Side == ATTACKER ? CS_YO_CHECKED : CS_HI_CHECKED;
  constexpr std::uint8_t other = Side == ATTACKER ? CS_HI_CHECKED : CS_YO_CHECKED;
  std::uint8_t& king_square = Side == ATTACKER ? p->yo_king : p->hi_king;
  const position_test_fn mated = Side == ATTACKER ? slot.yo_mated : slot.hi_mated;
  const position_test_fn stalemated = Side == ATTACKER ? slot.yo_stalemated : slot.hi_stalemated;
  int result = 0;
  // The loop does not stop at a hit, so every square that gives a goal is recorded separately.
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if (p->board[sq] != 0) continue;
    // The analysis of the placement is undone whole (the position may be searched on), the
    // marks of a recorded goal kept.
    const phase saved = *p;
    // Both the board and the effective kinds take the king, and its square is set, before the
    // analysis is run on them.
    p->board[sq] = p->eff_kind[sq] = king;
    king_square = static_cast<std::uint8_t>(sq);
    slot.scan_analysis(p);
    const std::uint8_t cs = p->check_state;
    bool ok;
    if (stale) {
      // The stalemate form wants neither king in check; the mate form below wants the placed king
      // in check and the other one not.
      ok = !(cs & (own | other)) && stalemated(p) == 1 && goal_conditions_ok(p) == 1;
    } else {
      ok = (cs & own) && !(cs & other) && mated(p) == 1 && goal_conditions_ok(p) == 1;
    }
    if (ok) {
      // Recorded while the king still stands on the board, before the position is restored.
      record_found_mate(p);
      result = 1;
    }
    // Restoring the whole position would also wipe the move's marks. The recursion reads MV2_GOAL
    // from them to leave out a child that is already a goal, and the next square's copy carries
    // them on.
    const std::uint8_t marks = p->mv.flags2;
    *p = saved;
    p->mv.flags2 = marks;
  }
  return result;
}

int republican_probe_help(phase* p) { return republican_probe<ATTACKER>(p, (rule_kind & RK_HELP_STALE) != 0); }
int republican_probe_help_self(phase* p) {
  return republican_probe<DEFENDER>(p, (rule_kind & RK_HELP_SELF_STALE) != 0);
}

// Called before the recursion when the children are not yet on the last ply. Every child is probed
// even after a hit, and the answer is 1 when at least one of them succeeded.
int republican_probe_help_children(node* ndp) {
  if (!(rule_kind & RK_HELP_MATE_KINDS)) return 0;
  int result = 0;
  for (node* c = ndp->next; c; c = c->sibling) {
    set_line(c->php);
    if (republican_probe_help(c->php)) result = 1;
  }
  return result;
}

int republican_probe_help_self_children(node* ndp) {
  if (!(rule_kind & RK_HELP_SELF_KINDS)) return 0;
  int result = 0;
  for (node* c = ndp->next; c; c = c->sibling) {
    set_line(c->php);
    if (republican_probe_help_self(c->php)) result = 1;
  }
  return result;
}

// The goal tests of the helpself confirmation, on a child that is the line's last position.
int dfs_goal_help(node* c) {
  phase* p = c->php;
  if (reanalysed()) slot.scan_analysis(p);
  int test = 0;
  // The kind is compared for equality, not by bit, so a rule_kind with any further bit set gives
  // no test here and the function returns 0.
  if (rule_kind == RK_HELP_STALE) {
    if (!(p->check_state & CS_YO_CHECKED)) test = slot.yo_stalemated(p);
  } else if (rule_kind == RK_HELP) {
    if (p->check_state & CS_YO_CHECKED) test = slot.yo_mated(p);
  }
  return goal_reached(p, test) ? 1 : 0;
}

// Mirror of dfs_goal_help with the attacker's king as the one to be mated or stalemated.
int dfs_goal_help_self(node* c) {
  phase* p = c->php;
  if (reanalysed()) slot.scan_analysis(p);
  int test = 0;
  if (rule_kind == RK_HELP_SELF_STALE) {
    if (!(p->check_state & CS_HI_CHECKED)) test = slot.hi_stalemated(p);
  } else if (rule_kind == RK_HELP_SELF) {
    if (p->check_state & CS_HI_CHECKED) test = slot.hi_mated(p);
  }
  return goal_reached(p, test) ? 1 : 0;
}

// The kind alone, or with exactly one of the retro bits.
bool with_retro(std::uint32_t t, std::uint32_t kind, std::uint32_t retro_bits) {
  const std::uint32_t retro = t & retro_bits;
  // retro & (retro - 1) clears the lowest set bit, so it is 0 for no bit or one bit. Bits 0100
  // pass (0100 & 0011 = 0), while 0110 fail (0110 & 0101 = 0100).
  return (t & ~retro_bits) == kind && (retro & (retro - 1)) == 0;
}

// The last-ply goal of the help family (the defender to move).
int help_goal(phase* pos) {
  const std::uint32_t t = rule_kind;
  constexpr std::uint32_t retro_bits = RK_YO_SER_RETRO | RK_FREE_RETRO | RK_RETRO;
  if (with_retro(t, RK_HELP, retro_bits) || t == RK_SER || t == RK_SER_HELP) {
    // A king in check goes to the mate test. Without check there can be a goal only under COND_RP,
    // where a king is tried on the empty squares.
    if (pos->check_state & CS_YO_CHECKED) return goal_reached(pos, slot.yo_mated(pos)) ? 1 : 0;
    return (cond_bits & COND_RP) ? republican_probe_help(pos) : 0;
  }
  if (with_retro(t, RK_HELP_STALE, retro_bits) || t == RK_SER_STALE || t == RK_SER_HELP_STALE) {
    if (pos->check_state & CS_YO_CHECKED) return 0;
    if (cond_bits & COND_RP) return republican_probe_help(pos);
    return goal_reached(pos, slot.yo_stalemated(pos)) ? 1 : 0;
  }
  // The repetition goal is decided by comparison with the start, not by a no-move test, and the
  // function still returns 0 after recording it.
  if (t == RK_HELP_REP_YO && same_as_root(pos)) record_found_mate(pos);
  return 0;
}

// The last-ply goal of the help-self family (the attacker to move).
int help_self_goal(phase* pos) {
  // Same scheme as help_goal for the attacker's king, with one retro bit fewer accepted beside the
  // kind.
  const std::uint32_t t = rule_kind;
  constexpr std::uint32_t retro_bits = RK_FREE_RETRO | RK_RETRO;
  if (with_retro(t, RK_HELP_SELF_STALE, retro_bits) || t == RK_SER_HELP_SELF_STALE || t == RK_SER_SELF_STALE) {
    if (pos->check_state & CS_HI_CHECKED) return 0;
    if (cond_bits & COND_RP) return republican_probe_help_self(pos);
    return goal_reached(pos, slot.hi_stalemated(pos)) ? 1 : 0;
  }
  if (with_retro(t, RK_HELP_SELF, retro_bits) || t == RK_SER_HELP_SELF || t == RK_SER_SELF) {
    if (pos->check_state & CS_HI_CHECKED) return goal_reached(pos, slot.hi_mated(pos)) ? 1 : 0;
    return (cond_bits & COND_RP) ? republican_probe_help_self(pos) : 0;
  }
  if (t == RK_HELP_REP && same_as_root(pos)) record_found_mate(pos);
  return 0;
}

bool help_stale() { return (rule_kind & RK_HELP_STALE) != 0; }
bool help_mate() { return (rule_kind & RK_HELP) != 0; }

}  // namespace

// Attacker's node of the help family. It returns 0 on every path, so yo_dfs ignores the result;
// goals are reported through record_found_mate and the marks on the moves.
int hi_dfs(node* ndp) {
  if (limit_reached()) return 0;
  phase* pos = ndp->php;
  const int d = pos->depth;
  // The attacker needs a ply left to move, so a node on the last ply has nothing to do here.
  if (d >= last_ply()) return 0;
  count_node();
  if (traced_out(pos, true)) return 0;
  if (reanalysed()) slot.scan_analysis(pos);

  // Generation.
  const std::uint64_t c = cond_bits;
  pos->nchild = 0;
  if (!(rule_kind & (RK_HELP_STALE | RK_HELP_SELF_STALE))) {
    const bool plain = !(c & (COND_NMO | COND_MNO | COND_RP));
    // Ordinary generation needs a defender's king on the board. Under COND_NMO, COND_MNO or
    // COND_RP the node goes on without one.
    if (plain && pos->yo_king == NOP) return 0;
    if (d >= last_ply() - 1) {
      // On the attacker's last move under COND_F or COND_SF only pawn drops are generated, unless
      // one of the four reply conditions is set.
      if ((c & (COND_F | COND_SF)) && !(c & (COND_MN | COND_MX | COND_AS | COND_GR))) {
        slot.hi_gen_pawn_drops(ndp, pos);
      } else if (!(c & (COND_NMO | COND_RP))) {
        // COND_MNO alone comes here on the last move, with check_mode 0, while on earlier plies it
        // generates everything: passes_common_skips bars checks only before the last ply.
        slot.hi_gen_moves(ndp, pos);
      } else {
        gen_all_attacker_moves(ndp, pos);
      }
    } else if (plain) {
      slot.hi_gen_moves(ndp, pos);
    } else {
      gen_all_attacker_moves(ndp, pos);
    }
  } else {
    gen_all_attacker_moves(ndp, pos);
  }
  key_pass<ATTACKER>(ndp, pos);
  reply_filters<ATTACKER>(ndp, pos);

  // Prune pass.
  for (node* ch = ndp->next; ch;) {
    node* sibling = ch->sibling;
    phase* cp = ch->php;
    if (hi_prune_child(pos, ch) != 0) {
      // A child refused by hi_prune_child is removed directly. One dropped after passing that call
      // goes through free_child, which also takes out its current-line entry.
      remove_child(pos, ndp, ch);
    } else if (too_many_men(cp, B_YO, 1)) {
      free_child<ATTACKER>(ndp, pos, ch);
    } else if ((hints & HINT_HHPC) && hand_total(cp->hi_hand) > half_remaining(cp)) {
      ++hhpc_cuts;
      free_child<ATTACKER>(ndp, pos, ch);
    }
    ch = sibling;
  }

  // Early goals: the children are not on the last ply.
  bool early = false;
  // When the children are on the last ply, yo_dfs tests them itself through help_goal, so testing
  // here would repeat that work.
  if (d < last_ply() - 1) {
    if (c & COND_RP) {
      early = republican_probe_help_children(ndp) != 0;
    } else if (c & (COND_NMO | COND_MNO) || help_stale()) {
      const bool any_child = (c & (COND_NMO | COND_MNO)) != 0;
      for (node* ch = ndp->next; ch; ch = ch->sibling) {
        phase* cp = ch->php;
        const bool checks = (cp->check_state & CS_YO_CHECKED) != 0;
        int test = 0;
        if (checks && any_child && help_mate()) {
          set_line(cp);
          test = slot.yo_mated(cp);
        } else if (!checks && help_stale()) {
          set_line(cp);
          test = slot.yo_stalemated(cp);
        }
        // A child that was not tested keeps test 0, which goal_reached turns down.
        if (goal_reached(cp, test)) early = true;
      }
    }
  }

  // Recursion.
  bool all = true;
  // Skipped children do not clear `all`, and it stays true when there are no children. Only a
  // searched child that returned 0 clears it.
  for (node* ch = ndp->next; ch; ch = ch->sibling) {
    if (!passes_common_skips(ch, CS_YO_CHECKED)) continue;
    const phase* cp = ch->php;
    const bool checks = (cp->check_state & CS_YO_CHECKED) != 0;
    // In the stalemate kinds a move without check can only end the play. It has been tested above
    // as a goal, so before the last ply it is not searched further.
    if (help_stale() && !checks && !(c & (COND_NMO | COND_MNO)) && ch->depth < last_ply()) continue;
    if (cp->mv.flags2 & MV2_GOAL) continue;
    if (yo_dfs(ch) == 0) all = false;
  }

  // Helpself: the goals count only when every legal attacker move reaches one.
  if ((cond_bits & COND_HS) && (all || early)) {
    // Filters and pruning have removed moves from the list, so the full set is generated again
    // before asking whether every move reaches a goal.
    free_children<ATTACKER>(ndp, pos);
    pos->nchild = 0;
    gen_all_attacker_moves(ndp, pos);
    // The first pass runs with COND_HS set and records nothing, stopping at the first failure.
    // With no moves at all `every` stays true and the second pass has nothing to record.
    bool every = true;
    for (node* ch = ndp->next; ch && every; ch = ch->sibling) {
      set_line(ch->php);
      every = dfs_goal_help(ch) == 1;
    }
    if (every) {
      // Clearing the bit lets goal_reached record. It is set again straight after, since the rest
      // of the search reads the same global.
      cond_bits &= ~COND_HS;
      for (node* ch = ndp->next; ch; ch = ch->sibling) {
        set_line(ch->php);
        dfs_goal_help(ch);
      }
      cond_bits |= COND_HS;
    }
  }

  free_children<ATTACKER>(ndp, pos);
  if (forward_probe != ON) mye_note_escape(pos);
  return 0;
}

// Defender's node of the help family. It returns 1 only when its own position is a goal, on the
// last ply or with no move left; hi_dfs uses that for `all`.
int yo_dfs(node* ndp) {
  if (limit_reached()) return 0;
  phase* pos = ndp->php;
  const int d = pos->depth;
  if (d > last_ply()) return 0;
  count_node();
  // Passed as unbounded because this node can test a goal at its own depth, even at the trace
  // depth.
  if (traced_out(pos, false)) return 0;
  if (d == last_ply()) return help_goal(pos);

  if ((rule_kind & RK_HELP_REP_YO) && d >= 1) {
    // Back at the start before the last ply: the line is recorded and not continued. At depth 0
    // the test would always succeed, hence d >= 1.
    if (same_as_root_keys(pos)) {
      record_found_mate(pos);
      return 0;
    }
    if (far_from_start(pos)) return 0;
  }
  if (reanalysed()) slot.scan_analysis(pos);
  pos->nchild = 0;
  slot.yo_gen_moves(ndp, pos);
  key_pass<DEFENDER>(ndp, pos);
  reply_filters<DEFENDER>(ndp, pos);

  for (node* ch = ndp->next; ch;) {
    node* sibling = ch->sibling;
    phase* cp = ch->php;
    if (yo_prune_child(pos, ch) != 0) {
      remove_child(pos, ndp, ch);
    } else if (too_many_men(cp, B_HI, 2)) {
      free_child<DEFENDER>(ndp, pos, ch);
    } else if ((hints & HINT_YHPC) && hand_total(cp->yo_hand) > half_remaining(cp)) {
      ++yhpc_cuts;
      free_child<DEFENDER>(ndp, pos, ch);
    }
    ch = sibling;
  }

  for (node* ch = ndp->next; ch; ch = ch->sibling) {
    if (passes_common_skips(ch, CS_HI_CHECKED)) hi_dfs(ch);
  }

  // A defender with moves left is not mated, so the goal test below is reached only with a count
  // of 0.
  if (pos->nchild != 0) {
    free_children<DEFENDER>(ndp, pos);
    mhe_note_escape(pos);
    return 0;
  }
  free_children<DEFENDER>(ndp, pos);
  // Ends the line at this node again, since path_phase may still run on to a child.
  set_line(pos);
  if (help_mate() && (pos->check_state & CS_YO_CHECKED)) return goal_reached(pos, slot.yo_mated(pos)) ? 1 : 0;
  return 0;
}

// Attacker's node of the help-self family, the counterpart of yo_dfs: the attacker is the side to
// be mated, so the goal tests sit here.
int hi_dfs_help_self(node* ndp) {
  if (limit_reached()) return 0;
  phase* pos = ndp->php;
  const int d = pos->depth;
  if (d > last_ply()) return 0;
  count_node();
  if (traced_out(pos, false)) return 0;
  if (d == last_ply()) return help_self_goal(pos);

  if ((rule_kind & RK_HELP_REP) && d >= 1) {
    if (same_as_root_keys(pos)) {
      record_found_mate(pos);
      return 0;
    }
    if (far_from_start(pos)) return 0;
  }
  if (reanalysed()) slot.scan_analysis(pos);
  const bool any_move = (cond_bits & (COND_NMO | COND_MNO)) != 0;
  if (!any_move && pos->yo_king == NOP) return 0;
  pos->nchild = 0;
  if (any_move) {
    gen_all_attacker_moves(ndp, pos);
  } else {
    slot.hi_gen_moves(ndp, pos);
  }
  key_pass<ATTACKER>(ndp, pos);
  reply_filters<ATTACKER>(ndp, pos);

  for (node* ch = ndp->next; ch;) {
    node* sibling = ch->sibling;
    phase* cp = ch->php;
    if (hi_prune_child_help_self(pos, ch) != 0) {
      remove_child(pos, ndp, ch);
    } else if (too_many_men(cp, B_YO, 2)) {
      // The allowance is 2 here and 1 in hi_dfs, as the two families end on different sides'
      // moves.
      free_child<ATTACKER>(ndp, pos, ch);
    } else if ((hints & HINT_HMPC) && slot.hi_count_movable &&
               (hmpc_m == 0 || ch->depth >= last_ply() - hmpc_m) &&
               slot.hi_count_movable(cp) >= hmpc + (last_ply() - ch->depth)) {
      ++hmpc_cuts;
      free_child<ATTACKER>(ndp, pos, ch);
    } else if ((hints & HINT_HPPA) && cp->mv.from != NOP) {
      free_child<ATTACKER>(ndp, pos, ch);
    }
    ch = sibling;
  }

  for (node* ch = ndp->next; ch; ch = ch->sibling) {
    if (passes_common_skips(ch, CS_YO_CHECKED)) yo_dfs_help_self(ch);
  }

  if (pos->nchild != 0) {
    free_children<ATTACKER>(ndp, pos);
    mye_note_escape(pos);
    return 0;
  }
  free_children<ATTACKER>(ndp, pos);
  set_line(pos);
  const std::uint32_t t = rule_kind;
  constexpr std::uint32_t retro_bits = RK_FREE_RETRO | RK_RETRO;
  // Before the last ply only these kinds, bare or with a single retro bit, count a node without
  // moves as a goal; the series kinds are accepted in help_self_goal alone.
  if (with_retro(t, RK_HELP_SELF_STALE, retro_bits)) {
    if (!(pos->check_state & CS_HI_CHECKED)) return goal_reached(pos, slot.hi_stalemated(pos)) ? 1 : 0;
  } else if (with_retro(t, RK_HELP_SELF, retro_bits)) {
    if (pos->check_state & CS_HI_CHECKED) return goal_reached(pos, slot.hi_mated(pos)) ? 1 : 0;
  }
  return 0;
}

// Defender's node of the help-self family, the counterpart of hi_dfs. It also returns 0 on every
// path.
int yo_dfs_help_self(node* ndp) {
  if (limit_reached()) return 0;
  phase* pos = ndp->php;
  const int d = pos->depth;
  if (d >= last_ply()) return 0;
  count_node();
  if (traced_out(pos, true)) return 0;
  if (reanalysed()) slot.scan_analysis(pos);

  const std::uint64_t c = cond_bits;
  pos->nchild = 0;
  if (d < last_ply() - 1 || (c & (COND_MN | COND_MX | COND_AS | COND_GR))) {
    slot.yo_gen_moves(ndp, pos);
  } else if (c & (COND_F | COND_SF)) {
    slot.yo_gen_pawn_drops(ndp, pos);
  } else if ((rule_kind & RK_HELP_SELF) && !(c & COND_HS)) {
    const emitter_fn move_emitter = slot.yo_try_move;
    const emitter_fn drop_emitter = slot.yo_try_drop;
    slot.yo_try_move = slot.yo_try_move_checking;
    slot.yo_try_drop = slot.yo_try_drop_checking;
    slot.yo_gen_moves(ndp, pos);
    // The slot table is shared by every node, so the normal emitters must be back before anything
    // else generates.
    slot.yo_try_move = move_emitter;
    slot.yo_try_drop = drop_emitter;
  } else {
    slot.yo_gen_moves(ndp, pos);
  }
  key_pass<DEFENDER>(ndp, pos);
  reply_filters<DEFENDER>(ndp, pos);

  constexpr std::uint32_t hint_tests = HINT_YWCPA | HINT_YCPA | HINT_YMSPA | HINT_HPC | HINT_HMPC2;
  bool capture_seen = false;
  for (node* ch = ndp->next; ch;) {
    node* sibling = ch->sibling;
    phase* cp = ch->php;
    const int child_depth = ch->depth;
    const int half = half_remaining(cp);
    if (yo_prune_child_help_self(pos, ch) != 0) {
      remove_child(pos, ndp, ch);
    } else if (too_many_men(cp, B_HI, 1)) {
      free_child<DEFENDER>(ndp, pos, ch);
    } else if (hints & hint_tests) {
      const bool captures = cp->mv.cap != 0xff;
      if ((hints & HINT_YWCPA) && captures) capture_seen = true;
      // The limit is exclusive: with half 3 and hmpc2 1, four movable men are kept and five are
      // cut.
      if ((hints & HINT_HMPC2) && slot.hi_count_movable && (hmpc2_m == 0 || child_depth >= last_ply() - hmpc2_m) &&
          slot.hi_count_movable(cp) > half + hmpc2) {
        ++hmpc2_cuts;
        free_child<DEFENDER>(ndp, pos, ch);
      } else if ((hints & HINT_HPC) && (hpc_m == 0 || child_depth >= last_ply() - hpc_m) && cp->hi_men > half + hpc) {
        ++hpc_cuts;
        free_child<DEFENDER>(ndp, pos, ch);
      } else if ((hints & HINT_YMSPA) && child_depth >= 2 && !(cp->mv.flags & MV_RECAPTURE)) {
        free_child<DEFENDER>(ndp, pos, ch);
      } else if ((hints & HINT_YCPA) && !captures) {
        free_child<DEFENDER>(ndp, pos, ch);
      }
    }
    ch = sibling;
  }
  // HINT_YWCPA drops the other moves only when a capture exists, which is known only after the
  // whole list has been seen. HINT_YCPA drops them in the first loop regardless.
  if (capture_seen) {
    for (node* ch = ndp->next; ch;) {
      node* sibling = ch->sibling;
      if (ch->php->mv.cap == 0xff) free_child<DEFENDER>(ndp, pos, ch);
      ch = sibling;
    }
  }

  bool early = false;
  // On the last ply hi_dfs_help_self makes these tests itself, through help_self_goal.
  if (d < last_ply() - 1) {
    if (c & COND_RP) {
      early = republican_probe_help_self_children(ndp) != 0;
    } else if (c & (COND_NMO | COND_MNO)) {
      for (node* ch = ndp->next; ch; ch = ch->sibling) {
        phase* cp = ch->php;
        int test = 0;
        if (cp->check_state & CS_HI_CHECKED) {
          if (rule_kind & RK_HELP_SELF) {
            set_line(cp);
            test = slot.hi_mated(cp);
          }
        } else if (rule_kind & RK_HELP_SELF_STALE) {
          set_line(cp);
          test = slot.hi_stalemated(cp);
        }
        if (goal_reached(cp, test)) early = true;
      }
    }
  }

  bool all = true;
  for (node* ch = ndp->next; ch; ch = ch->sibling) {
    if (!passes_common_skips(ch, CS_HI_CHECKED)) continue;
    // A child marked as a goal above is complete and must not be extended.
    if (ch->php->mv.flags2 & MV2_GOAL) continue;
    if (hi_dfs_help_self(ch) == 0) all = false;
  }

  // Unlike hi_dfs, this runs over the children still in the list without generating again, so they
  // must not be freed before it.
  if ((cond_bits & COND_HS) && (all || early)) {
    cond_bits &= ~COND_HS;
    for (node* ch = ndp->next; ch; ch = ch->sibling) {
      set_line(ch->php);
      dfs_goal_help_self(ch);
    }
    cond_bits |= COND_HS;
  }

  free_children<DEFENDER>(ndp, pos);
  if (forward_probe != ON) mhe_note_escape(pos);
  return 0;
}

namespace {

// Shared frame of the four entry points. With OPT_WFS set it prints a message and exits before any
// search state is touched.
int run_root(node* root, int (*dfs)(node*)) {
  if (options & OPT_WFS) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: 幅優先探索（/EWFS）の処理はまだ組み込まれていません...\n\n", program_name);
    exit_program(1);
  }
  run_state = RS_SEARCH;
  // Puts the start position into path_phase before the search; the repetition tests read it from
  // entry 0.
  set_line(root->php);
  dfs(root);
  run_state = RS_SOLVE;
  return 0;
}

}  // namespace

// Each entry point picks the function of the side that moves first. The result is 0 in all four,
// so solutions are known only from what was recorded.
int hi_root_help(node* root) { return run_root(root, hi_dfs); }
int yo_root_help(node* root) { return run_root(root, yo_dfs); }
int hi_root_help_self(node* root) { return run_root(root, hi_dfs_help_self); }
int yo_root_help_self(node* root) { return run_root(root, yo_dfs_help_self); }

}  // namespace tovu
