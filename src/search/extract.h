// Extraction of the solutions from a proven df-pn tree: the mate-sequence records, the
// choice of the main line, the notes (早詰, 余詰, 変化別詰, 非限定, ...) and their printing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/line.h"
#include "core/node.h"
#include "core/position.h"
#include "search/post.h"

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

// One extracted line.
inline constexpr std::uint16_t MSI_MAIN_PASS = 0x1000;  // collected in the main pass
inline constexpr std::uint16_t MSI_MEMBER = 0x4000;     // member of a group of equal ends
inline constexpr std::uint16_t MSI_REPRESENTATIVE = 0x8000;

struct msi {
  node** nodev;  // the line's nodes by ply from the root, a null after the last
  int nodev_size;
  phase* final;  // copy of the final position
  std::uint16_t line_flags;
  std::uint16_t class_flags;  // low byte: grouping and leftover classes; high byte: notes
  std::uint16_t mate_phase_id;
  std::int16_t left_hand;
  std::int16_t board_count;
  std::int16_t hi_weight;
  std::int16_t yo_weight;
  std::int16_t area;
  std::uint8_t first_left;
};

inline constexpr int MSI_FIRST_CAPACITY = 4096;
inline constexpr int MSI_CAPACITY_LIMIT = 32767;

extern msi* msi_items;
extern int msi_last;
extern int msi_capacity;

// Tests: releases the records (their final positions belong to the position pool).
void reset_msi_array();

// The node of ply d of a line; null past its end or outside its array.
node* msi_node(const msi& m, int d);

// How the post-processing rebuilds path_phase[d] for a node (replay_path_ply).
extern void (*extract_replay_ply)(node* ndp);

void build_msi_array(node* root, int pass);
void collect_msi(node* ndp, int pass);
void analyze_mate_sequences(int pass);
void rank_leftover_hands();
// The number of group representatives.
int classify_mate_phases();
void classify_alternative_lines(int pass);

// Move comparison class of the nodes at ply d of lines p and q: 0 equal but for the
// captured codes, 1 also the promotion, 2 a different man onto the same square from the
// same origin, 3 the same move from another origin, 4 other, -1 one line has no ply d.
int msi_compare_at_ply(int p, int q, int d);
// The men of the owner bits of `mask` stand alike (squares and names).
bool same_side_pieces(const phase* p, const phase* q, std::uint8_t mask);
// Squares whose bytes differ: 1 when both are occupied, 0.5 when one is empty.
double board_difference(const std::uint8_t* a, const std::uint8_t* b);
// Record `candidate` ends better than record `best`: fewer men, a smaller area, a larger
// attacker weight, a smaller defender weight, in that order.
bool better_phase_candidate(const msi& candidate, const msi& best);
void swap_msi(int i, int j);

// The note table.
inline constexpr std::uint16_t NOTE_PROMOTION = 0x8000;      // 非限定 成生
inline constexpr std::uint16_t NOTE_INTERPOSITION = 0x4000;  // 非限定 合駒
inline constexpr std::uint16_t NOTE_CAPTURE_ORDER = 0x2000;  // 非限定 獲順
inline constexpr std::uint16_t NOTE_RANGE = 0x1000;          // 非限定 over plies
inline constexpr std::uint16_t NOTE_COOK = 0x800;            // 余詰
inline constexpr std::uint16_t NOTE_VARIATION = 0x400;       // 変化
inline constexpr std::uint16_t NOTE_PRE_LAST = 0x200;        // 最終手前変化
inline constexpr std::uint16_t NOTE_LAST = 0x100;            // 最終手余詰
inline constexpr std::uint16_t NOTE_PRINTED = 0x0001;

struct note_entry {
  std::int16_t line;  // msi index
  std::uint16_t kind;
  std::uint16_t ply;
  std::int16_t end;  // 0 none
};

inline constexpr int NOTE_TABLE_SIZE = 128;
// Notes that did not fit, kept only to count each once.
inline constexpr int NOTE_OVERFLOW_SIZE = 4096;

extern note_entry note_table[NOTE_TABLE_SIZE];
extern int note_last;
// Distinct notes left out of the full table since the last printing, and the cooks
// among them.
extern int notes_omitted;
extern int cooks_omitted;

// The index of the entry, or -1 when the table was full.
int add_note(int line, std::uint16_t kind, int ply, int end);
void sort_note_table();

inline constexpr std::size_t NOTE_TEXT_SIZE = 512;
// The text of entry i (without its printed mark set); returns the last entry it covers
// (a run of interpositions covers several, each marked printed).
int format_note_text(int i, char* text, std::size_t size);
int format_interposition_run(int i, const note_entry& note, const node* ndp, const move* mv,
                             const move* previous, char* text, std::size_t size);

}  // namespace tovu
