// Post-processing of a proven df-pn root: the early-mate check, the normalisation of the
// proof tree, the cook search and the printing of the verified solutions.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/line.h"
#include "core/node.h"
#include "core/position.h"

namespace tovu {

// "#" and "S#": on return length is decl_length again (except after an unrecoverable
// case); solutions and cook_count are updated.
void finish_proven_root(node* root);
// 0xff after the post-processing gave up on a proven root that it could not recover: the
// verdict must not then claim a clean result.
extern std::uint8_t post_unrecovered;
// 0xff when the cook check stopped at the solution limit with alternatives left unsearched:
// the notes may then lack cooks, and the verdict must say the search was cut.
extern std::uint8_t cook_walk_cut;
// Stores the node in path_node[d] and rebuilds path_phase[d] from path_phase[d - 1] by its
// move, keys included (d = its depth; depth 0 does nothing).
void replay_path_ply(node* ndp);

// State of the post-processing.
extern std::uint16_t main_length;          // main-line length while the cook check runs
extern std::uint8_t early_mate_found;      // 0xff once a mate shorter than declared was found
extern std::uint8_t tree_changed;          // 0xff when a correction changed the tree
extern std::uint16_t tree_depth;           // deepest ply of a proven leaf of the mate tree
extern std::uint8_t terminal_note_shown;   // 0xff once the terminal-correction note was shown
extern std::uint8_t variation_note_shown;  // 0xff once the variation-removal note was shown

// A proof tree restarts from scratch at most this many times after the variation clean-up
// broke it; each restart must also search a shorter length than the one before.
inline constexpr int MAX_POST_RESTARTS = 4;

// The early-mate flag and the unrecovered mark back to a fresh problem.
void reset_post_state();

// The attacker is to move at a node of depth d under the current rule and length:
// attacker_moves_at(rule_kind, length, d).
bool attacker_to_move(int d);
// The short form of the pruning: attacker_moves_at with the kind bits RK_DIRECT and RK_SELF
// only (RK_DIRECT with d + length odd, RK_SELF with it even). It differs from the full form
// for a word that has a series bit beside them (the token "#3SER-#" is read and searched).
bool attacker_to_move_short(int d);

// Prunes the proof tree to what the solution needs; the cooks variant keeps every proven
// attacker alternative. A node marked NF_ON_LINE keeps its numbers and its child list.
void prune_mate_tree(node* root);
void prune_mate_tree_cooks(node* root);
// The prune of a node shortage in the search: prune_mate_tree, which frees the unsearched
// children in the same walk (true when it did).
bool prune_mate_tree_at_shortage(node* root);
// The prune of a node shortage while the post-processing runs (the cooks variant once
// cooks were counted); installed as the shortage hook by finish_proven_root. False: the
// unsearched children are left to the reclamation.
bool post_prune_for_shortage(node* root);

// Prune, correct terminal sequences, prove the unproven defences; then tree_depth.
void normalize_mate_tree(node* root);
// Re-searches the whole problem two plies shorter.
void check_early_mate(node* root);
// Replaces variations that mate sooner than their line.
void remove_variation_early_mates(node* root);
// Counts the attacker alternatives that also mate into cook_count; afterwards each one's
// line has its variations' early mates removed.
void check_cooks(node* root);
// Node-table sweeps 0, 1, 2 (empty the tables; 1 backs up, 2 re-inserts short solved
// entries), 7 (free-hashed to free), 8 (backups to free), 9 (backups back into the tables).
void sweep_hash_nodes(int mode);

// Whether the result of table entry `e`, found by searches of length `found` or more, holds
// for a search of length `now` at the same ply: a mate in s plies for every length of at
// least depth + s, a disproof (no mate within the length) for every length up to `found`.
bool result_holds_at(const node* e, std::uint16_t found, std::uint16_t now);
// A refutation (no mate within `found` plies of the root, so within found - depth from its
// ply) moved to the ply where it says as much for a search of the longer length `now`:
// depth + now - found, when that ply lies within `now` and keeps the side to move. False
// (the node unchanged) for any other result, one that depends on a loop, or a length not
// longer by an even number of plies.
bool hold_disproof_longer(node* e, std::uint16_t found, std::uint16_t now);
// The least length of the searches whose results the node tables hold (0xffff when they
// are empty), and of those whose copies wait on free_backup.
extern std::uint16_t table_length;
extern std::uint16_t backup_length;
// Copies of the set-aside entries that hold at the current length go into the node tables
// (on free_hashed); the set-aside copies stay for the cook check.
void seed_tables_from_backup();
// Whether disproven entry `e`, found by a search of length `found`, holds at every longer
// length too: its line ends short of that length, so no leaf of its refutation was cut
// off by the length.
bool disproof_holds_longer(const node* e, std::uint16_t found);
// Copies of the table entries that hold so at the current length go on free_backup, as far
// as a quarter of the pool's spare room allows; the tables are left as they are.
void keep_unbounded_disproofs();

// The test depth of the last variation removal (after its parity correction).
extern std::uint16_t variation_test_depth;

// What the post-processing calls outside itself; the tests replace entries.
struct post_calls_table {
  void (*hi_direct)(node*);
  void (*yo_direct)(node*);
  void (*hi_self)(node*);
  void (*yo_self)(node*);
  int (*hi_apply)(const phase* parent, const move* mvp, phase* child);
  int (*yo_apply)(const phase* parent, const move* mvp, phase* child);
  void (*hi_hash)(const phase* parent, phase* child);
  void (*yo_hash)(const phase* parent, phase* child);
  void (*print_message)(const char* text, int erase, int timeq, int to_file);
  void (*print_status_line)(FILE* stream, int min_interval);
  void (*print_solutions)(node* root, int pass);
  void (*print_solution_notes)();
  int (*format_note_move)(const move* mv, char* text, const move* previous, int side);
  void (*print_proven_tree)(const node* ndp, FILE* stream);
};
extern post_calls_table post_calls;
// The table of the real routines.
post_calls_table default_post_calls();

// The stretches of the post-processing; the hook (none by default) is called as each
// begins, so that a benchmark can time them. `other` is the normalisation and the printing.
enum class post_phase { other, early_mate, variations, cooks, done };
extern void (*post_phase_hook)(post_phase);
// Called before (done false) and after (done true) the cook check re-searches a node (an
// attacker alternative); none by default, so that a benchmark can count what each costs.
extern void (*cook_search_hook)(const node* n, bool done);

}  // namespace tovu
