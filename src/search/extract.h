// Extraction of the solutions from a proven df-pn tree: the mate-sequence records, the
// choice of the main line, the notes (早詰, 余詰, 変化別詰, 非限定, ...) and their printing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "moves/phase.h"
#include "search/node.h"

namespace tovu {

// Cooks counted by the post-processing and the notes.
extern std::int32_t cook_count;

// Pass 0 prints the lines, pass 1 (the cook pass) only records notes. Sets run_state 5.
void print_solutions(node* root, int pass);
// Empties the note table.
void init_note_table();
// Prints the notes; counts the cook notes into cook_count.
void print_solution_notes();
// A move as the notes write it; side 1 when the position after the move is an attacker-
// to-move node. `text` holds at least NOTE_MOVE_TEXT_SIZE bytes; returns its length.
inline constexpr std::size_t NOTE_MOVE_TEXT_SIZE = 64;
int format_note_move(const move* mv, char* text, const move* previous, int side);
// Breadth-first lines: the node of path_node[ply]'s chain with the position's keys
// (mode 0 first match marked; 0xff prefer an unmarked one, counting a cook).
node* find_path_node(const phase* position, int mode);

}  // namespace tovu
