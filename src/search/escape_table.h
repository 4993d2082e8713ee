// The escape-position tables of the depth-first full-width searches: MHE holds positions
// reached by an attacker move, MYE positions reached by a defender move, below which a
// complete search of the remaining plies found no solution.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tovu {

// Creates the tables switched on by OPT_MHE / OPT_MYE and both reference-count histograms;
// `longest` is the largest length the run searches.
void setup_escape_tables(int longest);

// 1 when the position is in the table with at least its remaining plies (a hit, counted).
int mhe_lookup(const phase* position);
int mye_lookup(const phase* position);

// Remembers the position with its remaining plies (the larger of old and new).
void mhe_store(const phase* position);
void mye_store(const phase* position);

// Stores the position after all its children were searched, when the store policy allows.
void mhe_note_escape(const phase* position);
void mye_note_escape(const phase* position);

// Look-ups and hits since the start of the run, for the memory report and the benchmark.
struct escape_stats {
  std::uint64_t lookups;
  std::uint64_t hits;
};
extern escape_stats mhe_stats, mye_stats;

}  // namespace tovu
