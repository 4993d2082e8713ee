// MHE and MYE: one bucket array, free list and reference-count histogram per table. The
// tables grow in blocks within the memory budget and otherwise reuse their least-referenced
// shallow entries.
#include "search/escape_table.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/notation.h"
#include "platform/console.h"
#include "search/pool.h"
#include "search/print.h"

namespace tovu {

escape_entry** mhe_table = nullptr;
escape_entry** mye_table = nullptr;
escape_entry* mhe_free = nullptr;
escape_entry* mye_free = nullptr;
std::int32_t* mhe_refs_hist = nullptr;
std::int32_t* mye_refs_hist = nullptr;
std::uint16_t mye_reuse_depth = 0;
escape_stats mhe_stats{}, mye_stats{};

namespace {

// Entry blocks of one table, for the reset.
struct block_list {
  escape_entry** items = nullptr;
  std::size_t count = 0;
  std::size_t cap = 0;
};
block_list mhe_blocks, mye_blocks;

// What tells the two tables apart.
struct table_desc {
  escape_entry*** heads;
  escape_entry** free;
  std::int32_t** hist;
  std::int64_t* entries;
  std::int32_t* buckets;
  std::uint8_t* fixed;
  std::uint32_t in_use;  // OPT_MHE / OPT_MYE
  std::uint32_t given;   // OPT_HE_GIVEN / OPT_YE_GIVEN
  int deepest_note;      // notes only at depths below length less this
  escape_stats* stats;
  block_list* blocks;
  const char* header_area;
  const char* array_area;
  const char* hist_area;
  const char* reuse_message;
};

const table_desc mhe_desc{&mhe_table, &mhe_free, &mhe_refs_hist, &mhe_entries, &mhe_buckets, &mhe_fixed,
                          OPT_MHE, OPT_HE_GIVEN, 1, &mhe_stats, &mhe_blocks,
                          "攻方逃れ局面ヘッダ領域", "攻方逃れ局面構造体配列領域", "攻方逃れ局面参照回数配列領域",
                          "*** %s個の MHE テーブル（参照回数 %d以下）を再使用します...\n\n"};
const table_desc mye_desc{&mye_table, &mye_free, &mye_refs_hist, &mye_entries, &mye_buckets, &mye_fixed,
                          OPT_MYE, OPT_YE_GIVEN, 0, &mye_stats, &mye_blocks,
                          "受方逃れ局面ヘッダ領域", "受方逃れ局面構造体配列領域", "受方逃れ局面参照回数配列領域",
                          "*** %s個の MYE テーブル（参照回数 %d以下）を再使用します...\n\n"};

// Counters wrap rather than overflow: only their sums are read.
void hist_add(std::int32_t& counter, std::int32_t delta) {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(delta));
}

std::uint64_t nonneg(std::int64_t v) { return v > 0 ? static_cast<std::uint64_t>(v) : 0; }

// A zeroed block of `count` entries, kept in the table's list; null when the system has none.
escape_entry* alloc_block(const table_desc& t, std::int64_t count) {
  block_list& list = *t.blocks;
  if (list.count == list.cap) {
    const std::size_t cap = list.cap ? list.cap * 2 : 16;
    auto* grown = static_cast<escape_entry**>(std::realloc(list.items, cap * sizeof *list.items));
    if (grown == nullptr) return nullptr;
    list.items = grown;
    list.cap = cap;
  }
  auto* block = static_cast<escape_entry*>(std::calloc(static_cast<std::size_t>(count), sizeof(escape_entry)));
  if (block != nullptr) list.items[list.count++] = block;
  return block;
}

// The block's entries in address order in front of the free list.
void chain_free(const table_desc& t, escape_entry* block, std::int64_t count) {
  for (std::int64_t i = count; i-- > 0;) {
    block[i].next = *t.free;
    *t.free = &block[i];
  }
}

// 2 to the power of the bit length of n.
std::int32_t power_above(std::int64_t n) {
  int bits = 0;
  for (; n > 0 && bits < 30; n >>= 1) ++bits;
  return static_cast<std::int32_t>(1L << bits);
}

void setup_table(const table_desc& t) {
  const std::int64_t entries = *t.entries;
  if (*t.buckets == DEFAULT_ESCAPE_BUCKETS && entries > ESCAPE_BLOCK_ENTRIES) *t.buckets = power_above(entries / 10);
  *t.heads = static_cast<escape_entry**>(std::calloc(static_cast<std::size_t>(*t.buckets), sizeof(escape_entry*)));
  if (*t.heads == nullptr) fatal_memory_error(t.header_area);
  escape_entry* block = alloc_block(t, entries);
  if (block == nullptr) fatal_memory_error(t.array_area);
  chain_free(t, block, entries);
}

std::uint32_t bucket_of(const table_desc& t, const phase* position) {
  const std::uint32_t mix = static_cast<std::uint32_t>(position->board_key) ^ position->hand_key;
  return mix & static_cast<std::uint32_t>(*t.buckets - 1);
}

bool matches(const escape_entry* e, const phase* position) {
  return e->board_key == position->board_key && e->hand_key == position->hand_key &&
         (!(cond_bits & COND_PWC) || e->last_to == position->mv.to);
}

int remaining_plies(const phase* position) { return static_cast<int>(length) - static_cast<int>(position->depth); }

int lookup(const table_desc& t, const phase* position) {
  if (*t.heads == nullptr) return 0;
  ++t.stats->lookups;
  const int remaining = remaining_plies(position);
  for (escape_entry* hash_hsp = (*t.heads)[bucket_of(t, position)]; hash_hsp; hash_hsp = hash_hsp->next) {
    TOVU_CHECK(hash_hsp != hash_hsp->next);
    if (!matches(hash_hsp, position) || hash_hsp->depth < remaining) continue;
    if (hash_hsp->refs < REFS_MAX) {
      hist_add((*t.hist)[hash_hsp->refs], -1);
      ++hash_hsp->refs;
      hist_add((*t.hist)[hash_hsp->refs], 1);
    }
    ++t.stats->hits;
    return 1;
  }
  return 0;
}

// Bytes that both tables with one more block, their bucket arrays, the pools and the node
// tables' heads would take.
std::uint64_t growth_need() {
  return 24 * (nonneg(mhe_entries) + nonneg(mye_entries) + ESCAPE_BLOCK_ENTRIES) +
         8 * (nonneg(mhe_buckets) + nonneg(mye_buckets)) + pool_bytes(node_blocks, phase_blocks) +
         node_table_bytes();
}

// One more block on the free list when the budget and the system allow it.
bool grow(const table_desc& t) {
  const std::uint64_t need = growth_need();
  if (need > mem_budget) return false;
  escape_entry* block = alloc_block(t, ESCAPE_BLOCK_ENTRIES);
  if (block == nullptr) {
    mem_budget = need;
    return false;
  }
  chain_free(t, block, ESCAPE_BLOCK_ENTRIES);
  *t.entries += ESCAPE_BLOCK_ENTRIES;
  erase_eos_win32(console_out_handle);
  print_running_status_line(stdout, -1);
  return true;
}

// The smallest k in 1..255 whose counters 1..k-1 add up to `goal`.
int reuse_threshold(const std::int32_t* hist, std::int64_t goal) {
  std::int32_t sum = 0;
  for (int k = 1; k < REFS_MAX; ++k) {
    if (sum >= goal) return k;
    hist_add(sum, hist[k]);
  }
  return REFS_MAX;
}

// Frees the entries referenced fewer than m times with fewer remaining plies than the
// reuse depth; ages the others. Returns how many were freed.
std::int64_t sweep(const table_desc& t, int m) {
  std::int64_t freed = 0;
  escape_entry** heads = *t.heads;
  std::int32_t* hist = *t.hist;
  for (std::int64_t b = 0; b < *t.buckets; ++b) {
    for (escape_entry** link = &heads[b]; *link;) {
      escape_entry* hash_hsp = *link;
      TOVU_CHECK(hash_hsp != hash_hsp->next);
      if (hash_hsp->refs < m && hash_hsp->depth < mye_reuse_depth) {
        *link = hash_hsp->next;
        hist_add(hist[hash_hsp->refs], -1);
        hash_hsp->refs = 0;
        hash_hsp->next = *t.free;
        *t.free = hash_hsp;
        ++freed;
        continue;
      }
      if (hash_hsp->refs >= 2) --hash_hsp->refs;
      link = &hash_hsp->next;
    }
  }
  return freed;
}

// Frees about two fifths of the table; sweeps again with a deeper limit until something
// is freed.
void reuse(const table_desc& t) {
  std::int64_t freed = 0;
  int m = 1;
  for (;;) {
    const std::int64_t goal = 2 * (*t.entries / 5);
    m = reuse_threshold(*t.hist, goal);
    freed = sweep(t, m);
    if (freed >= goal) {
      if (mye_reuse_depth > 0) --mye_reuse_depth;
      break;
    }
    if (mye_reuse_depth < 0xffff) ++mye_reuse_depth;
    if (freed > 0) break;
  }
  char count[COUNT_TEXT_SIZE];
  erase_eos_win32(console_out_handle);
  std::printf(t.reuse_message, format_count(static_cast<long>(freed / 1000000), static_cast<long>(freed % 1000000), count), m);
  print_running_status_line(stdout, -1);
}

void store(const table_desc& t, const phase* position) {
  if (*t.heads == nullptr) return;
  // An entry never holds 0 plies (the save file ends a bucket's records with one).
  const int remaining = remaining_plies(position);
  if (remaining <= 0) return;
  const auto plies = static_cast<std::uint16_t>(remaining);
  for (escape_entry* hash_hsp = (*t.heads)[bucket_of(t, position)]; hash_hsp; hash_hsp = hash_hsp->next) {
    TOVU_CHECK(hash_hsp != hash_hsp->next);
    if (!matches(hash_hsp, position)) continue;
    if (hash_hsp->depth < plies) hash_hsp->depth = plies;
    return;
  }
  if (*t.free == nullptr && (*t.fixed || !grow(t))) reuse(t);
  escape_entry* e = *t.free;
  TOVU_CHECK(e != NULL);
  *t.free = e->next;
  e->board_key = position->board_key;
  e->hand_key = position->hand_key;
  e->depth = plies;
  e->refs = 1;
  e->last_to = position->mv.to;
  hist_add((*t.hist)[1], 1);
  escape_entry*& head = (*t.heads)[bucket_of(t, position)];
  e->next = head;
  head = e;
}

void note_escape(const table_desc& t, const phase* position) {
  if (!(options & t.given) || !(options & t.in_use)) return;
  if (position->depth >= static_cast<int>(length) - t.deepest_note) return;
  if (position->mv.flags2 & MV2_SOLVED) return;
  if (solutions >= sol_limit) return;
  if ((rule_kind & RK_HELP_REP_KINDS) && position->depth == 0) return;
  store(t, position);
}

void reset_table(const table_desc& t) {
  for (std::size_t i = 0; i < t.blocks->count; ++i) std::free(t.blocks->items[i]);
  std::free(t.blocks->items);
  *t.blocks = block_list{};
  std::free(*t.heads);
  *t.heads = nullptr;
  *t.free = nullptr;
  std::free(*t.hist);
  *t.hist = nullptr;
  *t.stats = escape_stats{};
}

}  // namespace

bool escape_tables_unused = false;

void setup_escape_tables(int longest) {
  if ((options & OPT_MHE) && !escape_tables_unused) setup_table(mhe_desc);
  if ((options & OPT_MYE) && !escape_tables_unused) setup_table(mye_desc);
  for (const table_desc* t : {&mhe_desc, &mye_desc}) {
    *t->hist = static_cast<std::int32_t*>(std::calloc(REFS_HIST_SIZE, sizeof(std::int32_t)));
    if (*t->hist == nullptr) fatal_memory_error(t->hist_area);
  }
  mye_reuse_depth = initial_reuse_depth(longest);
}

int mhe_lookup(const phase* position) { return lookup(mhe_desc, position); }
int mye_lookup(const phase* position) { return lookup(mye_desc, position); }
void mhe_store(const phase* position) { store(mhe_desc, position); }
void mye_store(const phase* position) { store(mye_desc, position); }
void mhe_note_escape(const phase* position) { note_escape(mhe_desc, position); }
void mye_note_escape(const phase* position) { note_escape(mye_desc, position); }

void reset_escape_tables() {
  reset_table(mhe_desc);
  reset_table(mye_desc);
  mye_reuse_depth = 0;
}

}  // namespace tovu
