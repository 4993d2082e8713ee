// The current-line tables of the depth-first full-width searches: hi_sph holds the
// positions of the current line reached by an attacker move, yo_sph those reached by a
// defender move. A child already on its table repeats the line and is cut; a child that is
// not is entered and removed again when the search leaves it.
#pragma once

#include <cstdint>

#include "core/node.h"
#include "core/position.h"
#include "moves/hash_keys.h"

namespace tovu {

inline constexpr int SPH_BUCKETS = 4096;
extern sph_entry* hi_sph[SPH_BUCKETS];
extern sph_entry* yo_sph[SPH_BUCKETS];

// A child node whose position was entered by its look-up carries this mark in `rep` (the
// df-pn searches' repetition count, unused by the full-width searches; every flag bit is
// taken): only such a child has an entry of its own to remove.
inline constexpr std::uint16_t LINE_ENTRY_MARK = 1;
inline bool has_line_entry(const node* child) { return child->rep == LINE_ENTRY_MARK; }

int sph_bucket(const phase* position);

// Enters the position unless a drop-mate-forbidden man reached it in the way the pawn-drop
// rules leave open; true when it was entered.
bool hi_sph_insert(phase* position, int bucket);
bool yo_sph_insert(phase* position, int bucket);

// 1: the position is on the current line or in MHE / MYE (a cut); 0: it was not found
// and is now entered (when it may be). `entered` tells which.
int hi_sph_escape_lookup(phase* position, bool* entered = nullptr);
int yo_sph_escape_lookup(phase* position, bool* entered = nullptr);

// Removes the entry of the position (keys, retro bit and, under PWC, destination equal),
// when there is one.
void hi_sph_remove(const phase* position);
void yo_sph_remove(const phase* position);

// A child of the search: removes its entry when its look-up made one, and clears the mark.
void hi_sph_remove_child(node* child);
void yo_sph_remove_child(node* child);

// Set-up: the root position on the table of the side that made the last move, unless the
// kind is help repetition or the search is not depth-first full-width.
void enter_root_on_line(phase* root);

// Empties both tables (their entries back on the free list); between problems and tests.
void clear_line_tables();

}  // namespace tovu
