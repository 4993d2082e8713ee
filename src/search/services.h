// Search-time services: the node counters and the progress tick, the keyboard and the
// interrupt handler, the "MOVES=" pattern, the dead-position probes of the retro kinds,
// the symmetry filter and the trace line.
#pragma once

#include <csignal>
#include <cstdint>

#include "core/node.h"
#include "core/position.h"

namespace tovu {

// The node counters and the progress tick (nodes_lo, next_progress
// and timer_tick are declared with the legal-move tests).
extern std::uint32_t nodes_hi;
extern std::uint32_t dfpn_count;
extern std::uint32_t progress_step;
// Seconds searched so far and the elapsed value of the last tick.
extern long long elapsed;
extern long long last_display;
extern std::uint8_t display_ticks;
extern std::uint8_t show_line_once;
extern std::uint8_t show_mate_once;

// A SIGINT is only noted here; the next tick ends the run through on_interrupt(2).
extern volatile std::sig_atomic_t interrupt_requested;
// Around each root search: SIGINT noted while it runs, ignored otherwise.
void install_interrupt_handler();
void ignore_interrupt();

// The interval of the progress tick stays within these bounds (nodes).
inline constexpr std::uint32_t PROGRESS_STEP = 100000;
inline constexpr std::uint32_t PROGRESS_STEP_MAX = 1000000000;

// Handles every waiting key (^C, ^Q, C, M, D).
void poll_keyboard();
// 1 when the move of a child at ply d <= upstream_count fits the MOVES= pattern of ply d.
int move_matches_upstream(const phase* position);
// 1 when more root men have left their squares than plies remain.
int diff_exceeds_remaining(const phase* position);
// -1 when every sequence of retractions from the node dies within /XP plies, else 0.
int retro_dead_within(node* ndp);
// The same with n plies left, the attacker / the defender retracting at the node.
int hi_retro_dead_within(node* ndp, int n);
int yo_retro_dead_within(node* ndp, int n);
// The /T move line of the position; 1 or 0 as the trace depth asks.
int trace_move_line(const phase* position);

}  // namespace tovu
