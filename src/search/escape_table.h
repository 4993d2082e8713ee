// The escape-position tables of the depth-first full-width searches: MHE holds positions
// reached by an attacker move, MYE positions reached by a defender move, below which a
// complete search of the remaining plies found no solution.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tovu {

// One remembered position.
struct escape_entry {
  escape_entry* next;  // next entry of the bucket, or of the free list
  std::uint64_t board_key;
  std::uint32_t hand_key;
  std::uint16_t depth;   // remaining plies known to hold no solution; never 0
  std::uint8_t refs;     // 1 when stored, +1 per hit up to REFS_MAX; 0 on the free list
  std::uint8_t last_to;  // destination of the move that reached it (compared under PWC)
};
static_assert(sizeof(escape_entry) == 24);

inline constexpr std::int64_t ESCAPE_BLOCK_ENTRIES = 1000000;   // entries of one growth block
inline constexpr std::int32_t DEFAULT_ESCAPE_BUCKETS = 0x800000;
inline constexpr std::uint8_t REFS_MAX = 255;
inline constexpr int REFS_HIST_SIZE = 257;  // one counter per reference count

// Bucket heads (mhe_buckets / mye_buckets of them), free lists.
extern escape_entry** mhe_table;
extern escape_entry** mye_table;
extern escape_entry* mhe_free;
extern escape_entry* mye_free;
// Counters of the entries by reference count (REFS_HIST_SIZE each). Signed: the ageing of
// a reuse sweep leaves them alone, so one may fall below zero while their sum stays the
// number of stored entries.
extern std::int32_t* mhe_refs_hist;
extern std::int32_t* mye_refs_hist;
// Only entries with fewer remaining plies than this may be reused (both tables).
extern std::uint16_t mye_reuse_depth;

// The reuse depth at the start of a run whose longest search has `longest` plies.
constexpr std::uint16_t initial_reuse_depth(int longest) {
  return static_cast<std::uint16_t>(longest / 2 <= 8 ? longest / 2 : longest - 8);
}

// Creates the tables switched on by OPT_MHE / OPT_MYE and both reference-count histograms;
// `longest` is the largest length the run searches.
void setup_escape_tables(int longest);
// Set by a harness that sets up many problems in-process without searching them (the fuzz
// targets): the set-up then creates the histograms only, every look-up misses and nothing
// is stored.
extern bool escape_tables_unused;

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

// Between problems and in the tests: every table, block and histogram returned, the
// counters cleared.
void reset_escape_tables();

}  // namespace tovu
