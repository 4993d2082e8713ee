/*
 * Serves a running search with a self-tuning progress tick, key handling, a pattern test for
 * moves, dead-end probes for retractions, a mirror filter and a move trace. Timed work hangs on
 * timer_tick, which reads the clock, leaves the run if an interrupt was noted, handles waiting
 * keys, adjusts its own interval and then prints. Key handlers pass their wishes to that same tick
 * through opt_xd, display_ticks and the one-time show flags. The pattern and difference tests read
 * path_phase, so the current line must be in place up to the parent of the position tested.
 */
#include "core/line.h"
#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "search/pool.h"
#include "search/services.h"


#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "moves/emit.h"
#include "moves/handlers.h"
#include "moves/legality.h"
#include "moves/notation.h"
#include "moves/rule_hooks.h"
#include "pieces/piece.h"
#include "platform/console.h"
#include "platform/os.h"
#include "search/echo.h"
#include "search/print.h"
#include "search/save.h"

namespace tovu {

std::uint32_t nodes_hi = 0;
std::uint32_t dfpn_count = 0;
std::uint32_t progress_step = 100000;
long long elapsed = 0;
long long last_display = 0;
std::uint8_t display_ticks = 0;
std::uint8_t show_line_once = 0;
std::uint8_t show_mate_once = 0;

std::uint32_t nodes_lo = 0;
std::uint32_t next_progress = PROGRESS_STEP;
volatile std::sig_atomic_t interrupt_requested = 0;

namespace {

// Sets the flag and nothing else, since printing or freeing memory is not allowed inside a signal
// handler; timer_tick acts on it later.
extern "C" void note_interrupt(int) { interrupt_requested = 1; }

constexpr std::uint8_t ON = 0xff;
// Ticks from one board display to the next. Key handlers preset display_ticks to this value, so
// the next increment makes 6, the test against 5 passes and the board appears at once.
constexpr int DISPLAY_EVERY = 5;
// The interval aims at one tick every this many seconds.
constexpr long long TICK_SECONDS = 2;

// The last position of the current line: path_phase[k] for the largest k <= length with
// path_phase[1..k] present and none of them marked PF_PATH_END.
const phase* current_line_end() {
  int k = 0;
  while (k + 1 <= length && k + 1 < path_size && path_phase[k + 1] &&
         !(path_phase[k + 1]->flags & PF_PATH_END)) {
    ++k;
  }
  return path_phase[k];
}

void periodic_display() {
  if (opt_xd != ON || (rule_kind & RK_DFPN_KINDS) || (options & OPT_WFS)) return;
  if (++display_ticks < DISPLAY_EVERY) return;
  display_ticks = 0;
  if (path_phase == nullptr || path_size <= 0 || path_phase[0] == nullptr) return;
  if (show_mate_once == ON) {
    if (last_mate_phase.depth >= 1) {
      print_board(path_phase[0], &last_mate_phase, stdout);
      if (mate_text) std::fputs(mate_text, stdout);
    }
  } else {
    print_board(path_phase[0], current_line_end(), stdout);
    print_last_searched_sequence(1, stdout);
  }
  std::fputs("\n", stdout);
}

void handle_key(int key) {
  switch (key) {
    case 3:
    case 17:
      std::fputs(key == 3 ? "^C\n" : "^Q\n", stderr);
      std::fflush(stderr);
      drain_pending_keys();
      on_interrupt(key == 3 ? 2 : 3);
    case 'C':
    case 'c':
      show_line_once = ON;
      display_ticks = DISPLAY_EVERY;
      opt_xd = ON;
      break;
    case 'M':
    case 'm':
      show_mate_once = ON;
      display_ticks = DISPLAY_EVERY;
      opt_xd = ON;
      break;
    case 'D':
    case 'd':
      if (opt_xd == ON) {
        opt_xd = 0;
      } else {
        display_ticks = DISPLAY_EVERY;
        opt_xd = ON;
      }
      break;
    default:
      break;
  }
}

// A pattern square: a square, 91 + file index (any rank) or 101 + rank index (any file).
// No pattern matches an absent square (NOP), whose index arithmetic would fit rank 1.
bool square_fits(int v, int s) {
  if (s == NOP) return v == s;
  // For example, 104 fits each square with rank index 3, such as 3, 12 and 75, while 94 fits
  // squares 27 to 35.
  if (v > 100) return v - 101 == s % 9;
  if (v >= 91) return v - 91 == s / 9;
  return v == s;
}

bool is_file5(int sq) { return sq >= 36 && sq <= 44; }

template <int S>
int retro_dead_side(node* ndp, int n);

// The children of a dead-position probe are never searched: off the line and freed.
template <int S>
void discard_retractions(node* ndp) {
  for (node* child = ndp->next; child;) {
    node* sibling = child->sibling;
    // The retraction search, whose filters enter these children on the current line, is
    // not built yet; their removal from the line belongs here.
    handler_not_built(0);
    if (child->php) phase_free(child->php);
    child->php = nullptr;
    child->next = nullptr;
    child->sibling = nullptr;
    node_free(child);
    child = sibling;
  }
  ndp->next = nullptr;
}

// S 0: the attacker retracts at the node, 1: the defender.
template <int S>
int retro_dead_side(node* ndp, int n) {
  const std::uint8_t saved_mode = check_mode;
  check_mode = ON;
  (S == 0 ? slot.hi_gen_retractions : slot.yo_gen_retractions)(ndp, ndp->php);
  check_mode = saved_mode;
  if (ndp->next == nullptr) return -1;
  // With no plies left, a node that still has a retraction counts as alive. With plies left it is
  // alive as soon as one child is, so -1 needs every child to be dead.
  int result = 0;
  if (n > 0) {
    result = -1;
    for (node* child = ndp->next; child; child = child->sibling) {
      if (retro_dead_side<1 - S>(child, n - 1) == 0) {
        result = 0;
        break;
      }
    }
  }
  discard_retractions<S>(ndp);
  return result;
}

}  // namespace

void install_interrupt_handler() { std::signal(SIGINT, note_interrupt); }
void ignore_interrupt() { std::signal(SIGINT, SIG_IGN); }

void timer_tick() {
  elapsed = monotonic_seconds() - search_start_time;
  next_progress += progress_step;
  if (interrupt_requested) on_interrupt(2);
  poll_keyboard();

  // About one tick every two seconds. The interval never drops below one step, so that
  // the next tick always lies ahead of the count however long the node took.
  const long long since = elapsed - last_display;
  // For example, 3 seconds at an interval of 300000 cut it to 200000 and pull next_progress back
  // by 100000, so both stay in step. A span of exactly 2 seconds changes nothing.
  if (since > TICK_SECONDS && progress_step >= 2 * PROGRESS_STEP) {
    progress_step -= PROGRESS_STEP;
    next_progress -= PROGRESS_STEP;
  } else if (since < TICK_SECONDS && progress_step <= PROGRESS_STEP_MAX - PROGRESS_STEP) {
    progress_step += PROGRESS_STEP;
    next_progress += PROGRESS_STEP;
  }

  if (run_state == RS_NORMALISE) {
    last_display = elapsed;
    return;
  }
  carriage_return_win32(console_out_handle);
  periodic_display();
  if (show_line_once == ON || show_mate_once == ON) {
    show_line_once = 0;
    show_mate_once = 0;
    opt_xd = 0;
  }
  print_running_status_line(stdout, 0);
  last_display = elapsed;
}

void poll_keyboard() {
  while (key_pending()) {
    const int key = read_key();
    if (key < 0) break;
    handle_key(key);
  }
}

// Each part of the pattern is tested by itself: an unset part lets anything pass and the first
// mismatch returns 0. A ply without a pattern passes, too.
int move_matches_upstream(const phase* position) {
  const int d = position->depth;
  if (upstream_moves == nullptr || d < 1 || d > upstream_count || d >= upstream_cap) return 1;
  const move& p = upstream_moves[d];
  const move& m = position->mv;
  const move& last = path_phase && path_phase[d - 1] ? path_phase[d - 1]->mv : no_move_template;

  if (p.sq2 != NOP) {
    if (!square_fits(p.sq2, m.sq2)) return 0;
  } else if ((p.flags & 0x10) && m.sq2 != last.to) {
    return 0;
  }
  if ((p.flags & 0x20) && m.sq2 == NOP) return 0;

  // A given square takes precedence; bit 0x40 instead asks for the square the previous move went
  // to, or under COND_AC or COND_RF the one in last.reborn.
  if (p.to != NOP) {
    if (!square_fits(p.to, m.to)) return 0;
  } else if (p.flags & 0x40) {
    const bool rebirth = (cond_bits & (COND_AC | COND_RF)) && last.reborn != NOP && m.to == last.reborn;
    if (m.to != last.to && !rebirth) return 0;
  }

  if (p.pc != 0xff && p.pc != m.pc) return 0;

  const bool hi_moved = position->flags & PF_HI_MOVED;
  if ((p.flags2 & 0x04) && (position->board[m.to] & (hi_moved ? B_HI : B_YO))) return 0;

  const bool drop = m.from == NOP;
  // The origin tests exclude each other in this order: a drop, a move that stays on its square, a
  // given origin, any move but a drop.
  if (p.flags & 0x04) {
    if (!drop) return 0;
  } else if (p.flags2 & 0x08) {
    if (m.from != m.to) return 0;
  } else if (p.from != NOP) {
    if (!square_fits(p.from, m.from)) return 0;
  } else if ((p.flags & 0x08) && drop) {
    return 0;
  }

  if (p.flags2 & 0x80) {
    if (!(m.flags & MV_PROMOTE)) return 0;
  } else if (p.flags2 & 0x40) {
    // A drop could never have promoted.
    if (drop || (m.flags & (MV_PROMOTE | MV_EXCHANGE)) || !(attr_of(m.pc) & B_PA_PROMOTABLE)) return 0;
    const int mover = hi_moved ? 0 : 1;
    const bool could = in_promotion_zone(mover, m.to) || in_promotion_zone(mover, m.from);
    if (!could) return 0;
  }

  if ((p.flags2 & 0x10) && !(m.flags & MV_RECOLOUR)) return 0;
  return 1;
}

int diff_exceeds_remaining(const phase* position) {
  const phase* root = path_phase[0];
  int left = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if ((root->board[sq] & B_OWNER_MASK) && position->board[sq] != root->board[sq]) ++left;
  }
  // With length 7 at depth 4 three plies remain: 3 changed squares pass, 4 do not. Testing left >
  // 0 first matters past the length, where the remainder is negative and even a count of 0 would
  // exceed it.
  return left > 0 && left > static_cast<int>(length) - static_cast<int>(position->depth) ? 1 : 0;
}

int hi_retro_dead_within(node* ndp, int n) { return retro_dead_side<0>(ndp, n); }
int yo_retro_dead_within(node* ndp, int n) { return retro_dead_side<1>(ndp, n); }

// The side that made the last move is the one that retracts. The state is set to RS_SEARCH
// afterwards, not to its former value, so calls belong in that state.
int retro_dead_within(node* ndp) {
  run_state = RS_DEAD_TEST;
  const int n = opt_xp;
  const int result =
      (ndp->php->flags & PF_HI_MOVED) ? hi_retro_dead_within(ndp, n) : yo_retro_dead_within(ndp, n);
  run_state = RS_SEARCH;
  return result;
}

int mark_symmetric_position(phase* position) {
  bool symmetric = true;
  for (int file = 1; file <= 4 && symmetric; ++file) {
    for (int rank = 1; rank <= 9; ++rank) {
      if (position->board[make_square(file, rank)] != position->board[make_square(10 - file, rank)]) {
        symmetric = false;
        break;
      }
    }
  }
  if (position->imitator != NOP && !is_file5(position->imitator)) symmetric = false;
  if (!symmetric) {
    position->flags &= static_cast<std::uint8_t>(~PF_SYMMETRIC);
    return 0;
  }
  for (int pc = 8; pc <= 16; ++pc) {
    const std::uint32_t attr = attr_of(pc);
    if ((attr & B_PA_PIECE) && (attr & B_PA_ASYMMETRIC)) return 0;
  }
  position->flags |= PF_SYMMETRIC;
  return 1;
}

// Returns 0 for a move whose mirror image is kept, else -1. Square 30, for example, stays as a
// destination and its mirror image 48 goes. On file 5 the origin decides instead.
int symmetry_filter_move(phase* child) {
  const move& m = child->mv;
  if (m.to >= 45) return 0;
  const bool drop = m.from == NOP;
  if (is_file5(m.to)) {
    if (!drop && m.from >= 45 && !(attr_of(m.pc) & B_PA_ASYMMETRIC)) return 0;
    if (drop || is_file5(m.from)) child->flags |= PF_SYMMETRIC;
  }
  return -1;
}

int symmetry_allow_all(phase*) { return -1; }

int trace_move_line(const phase* position) {
  const int d = position->depth;
  const int depth_limit = trace_depth;
  if (d > depth_limit) return d > depth_limit + 1 ? 1 : 0;

  char text[MOVE_TEXT_SIZE + 3] = {};
  if (position->flags & PF_RETRO) {
    std::memcpy(text, "R] ", 4);
    format_retraction(position, text + 3);
  } else {
    format_move(position, text);
  }

  const int width = trace_width > 0 ? trace_width : 1;
  const int i = d >= 1 ? (d - 1) % width : 0;
  FILE* out = output_file;
  if (out == nullptr) {
    clear_line_win32(console_out_handle);
    out = stdout;
  }
  // A padding width of 0 would still print one blank, hence the separate branch. With a trace
  // width of 4, depth 6 gives i = 1 and an indent of 2.
  if (i == 0) {
    std::fprintf(out, "%2d: %s\n", d, text);
  } else {
    std::fprintf(out, "%*c%2d: %s\n", 2 * i, ' ', d, text);
  }
  check_output_file();
  // At the last traced ply the answer is 1 only when the limit and the length differ in parity:
  // limit 4 with length 7 gives 1, limit 5 gives 0.
  return d == depth_limit && ((depth_limit ^ length) & 1) ? 1 : 0;
}

}  // namespace tovu
