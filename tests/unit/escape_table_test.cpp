#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/option_words.h"
#include "core/position.h"
#include "core/rule_words.h"
#include "run/option.h"
#include "search/escape_table.h"
#include "search/node_hash.h"
#include "search/pool.h"
#include "search/print.h"

namespace tovu {
namespace {

// The two tables side by side, so that each case runs on both.
struct table_ops {
  const char* name;
  void (*store)(const phase*);
  int (*lookup)(const phase*);
  void (*note)(const phase*);
  std::int32_t** hist;
  escape_entry*** heads;
  std::int64_t* entries;
  std::int32_t* buckets;
  std::uint8_t* fixed;
};
const table_ops mhe_ops{"MHE", mhe_store, mhe_lookup, mhe_note_escape, &mhe_refs_hist, &mhe_table,
                        &mhe_entries, &mhe_buckets, &mhe_fixed};
const table_ops mye_ops{"MYE", mye_store, mye_lookup, mye_note_escape, &mye_refs_hist, &mye_table,
                        &mye_entries, &mye_buckets, &mye_fixed};

class EscapeTable : public testing::Test {
 protected:
  void SetUp() override {
    reset_escape_tables();
    reset_pools();
    reset_rule_state();
    reset_options();
    solutions = 0;
    length = 9;
    options |= OPT_MHE | OPT_MYE | OPT_HE_GIVEN | OPT_YE_GIVEN;
    // A problem set up earlier in this process may have left larger node tables.
    ASSERT_TRUE(size_node_tables(NODE_HASH_MIN_HEADS));
    mem_budget = 0;
  }
  void TearDown() override {
    reset_escape_tables();
    reset_pools();
    reset_rule_state();
    reset_options();
    solutions = 0;
  }

  // Small tables of `entries` entries in `buckets` buckets; `longest` sets the reuse depth.
  static void small_tables(std::int64_t entries, std::int32_t buckets, bool fixed, int longest = 9) {
    mhe_entries = mye_entries = entries;
    mhe_buckets = mye_buckets = buckets;
    mhe_fixed = mye_fixed = fixed ? 0xff : 0;
    setup_escape_tables(longest);
  }

  static phase at(int depth, std::uint64_t board_key, std::uint32_t hand_key = 7, std::uint8_t to = 44) {
    phase p{};
    p.board_key = board_key;
    p.hand_key = hand_key;
    p.depth = static_cast<std::uint16_t>(depth);
    p.mv = no_move_template;
    p.mv.to = to;
    return p;
  }

  static std::int64_t hist_sum(const table_ops& t) {
    std::int64_t sum = 0;
    for (int i = 0; i < REFS_HIST_SIZE; ++i) sum += (*t.hist)[i];
    return sum;
  }
  static std::int64_t chained(const table_ops& t) {
    std::int64_t n = 0;
    for (std::int32_t b = 0; b < *t.buckets; ++b) {
      for (const escape_entry* e = (*t.heads)[b]; e; e = e->next) ++n;
    }
    return n;
  }
};

TEST_F(EscapeTable, SetupSizesBucketsByEntriesUnlessGiven) {
  struct row {
    std::int64_t entries;
    std::int32_t buckets;  // as the options leave it
    std::int32_t expected;
  };
  const row rows[] = {
      {1000000, DEFAULT_ESCAPE_BUCKETS, DEFAULT_ESCAPE_BUCKETS},
      {2000000, DEFAULT_ESCAPE_BUCKETS, 262144},  // 200,000 needs 18 bits
      {2000000, 1024, 1024},                      // MHEH= keeps its count
  };
  for (const row& r : rows) {
    reset_escape_tables();
    options = OPT_MHE;
    mhe_entries = r.entries;
    mhe_buckets = r.buckets;
    setup_escape_tables(20);
    EXPECT_EQ(mhe_buckets, r.expected) << r.entries;
    std::int64_t free_entries = 0;
    for (const escape_entry* e = mhe_free; e; e = e->next) ++free_entries;
    EXPECT_EQ(free_entries, r.entries);
    // MYE is off, yet both histograms exist.
    EXPECT_EQ(mye_table, nullptr);
    EXPECT_NE(mye_refs_hist, nullptr);
    EXPECT_EQ(mye_reuse_depth, 12);  // 20 - 8
  }
  reset_escape_tables();
  setup_escape_tables(16);
  EXPECT_EQ(mye_reuse_depth, 8);  // 16 / 2
}

TEST_F(EscapeTable, HitNeedsAtLeastTheRemainingPlies) {
  small_tables(64, 4, true);
  for (const table_ops* t : {&mhe_ops, &mye_ops}) {
    SCOPED_TRACE(t->name);
    const phase stored = at(4, 0x1234);  // 5 plies remain
    t->store(&stored);
    struct probe {
      int depth;
      std::uint32_t hand_key;
      int hit;
    };
    const probe before[] = {{4, 7, 1}, {6, 7, 1}, {9, 7, 1}, {3, 7, 0}, {4, 8, 0}};
    for (const probe& p : before) {
      const phase q = at(p.depth, 0x1234, p.hand_key);
      EXPECT_EQ(t->lookup(&q), p.hit) << "depth " << p.depth << " hand " << p.hand_key;
    }
    // Three hits: the entry moved from counter 1 to counter 4.
    EXPECT_EQ((*t->hist)[1], 0);
    EXPECT_EQ((*t->hist)[4], 1);

    const phase deeper = at(2, 0x1234);  // 7 plies: the entry is raised, not doubled
    t->store(&deeper);
    EXPECT_EQ(hist_sum(*t), 1);
    const phase p7 = at(2, 0x1234), p8 = at(1, 0x1234);
    EXPECT_EQ(t->lookup(&p7), 1);
    EXPECT_EQ(t->lookup(&p8), 0);
    // A shallower store does not lower it.
    const phase shallow = at(7, 0x1234);
    t->store(&shallow);
    EXPECT_EQ(t->lookup(&p7), 1);
  }
  EXPECT_EQ(mhe_stats.lookups, 8u);
  EXPECT_EQ(mhe_stats.hits, 5u);
  EXPECT_EQ(mye_stats.hits, 5u);
}

TEST_F(EscapeTable, PwcTellsDestinationsApart) {
  small_tables(64, 1, true);
  const phase to_a = at(3, 0x99, 7, 10), to_b = at(3, 0x99, 7, 20);
  mhe_store(&to_a);
  EXPECT_EQ(mhe_lookup(&to_b), 1);  // without PWC the destination is not compared

  reset_escape_tables();
  small_tables(64, 1, true);
  cond_bits |= COND_PWC;
  mhe_store(&to_a);
  EXPECT_EQ(mhe_lookup(&to_b), 0);
  mhe_store(&to_b);
  EXPECT_EQ(hist_sum(mhe_ops), 2);
  EXPECT_EQ(mhe_lookup(&to_a), 1);
  EXPECT_EQ(mhe_lookup(&to_b), 1);
}

TEST_F(EscapeTable, StorePolicy) {
  struct row {
    const char* what;
    int depth;
    std::function<void(phase&)> change;
    bool mhe, mye;
  };
  const auto none = [](phase&) {};
  const row rows[] = {
      {"plain", 3, none, true, true},
      {"no HE switch", 3, [](phase&) { options &= ~OPT_HE_GIVEN; }, false, true},
      {"no YE switch", 3, [](phase&) { options &= ~OPT_YE_GIVEN; }, true, false},
      {"MHE off", 3, [](phase&) { options &= ~OPT_MHE; }, false, true},
      {"MYE off", 3, [](phase&) { options &= ~OPT_MYE; }, true, false},
      {"length - 2", 7, none, true, true},
      {"length - 1", 8, none, false, true},
      {"length", 9, none, false, false},
      {"a solution passes", 3, [](phase& p) { p.mv.flags2 |= MV2_SOLVED; }, false, false},
      {"goal mark only", 3, [](phase& p) { p.mv.flags2 |= MV2_GOAL; }, true, true},
      {"solution limit reached", 3, [](phase&) { solutions = sol_limit; }, false, false},
      {"below the limit", 3, [](phase&) { solutions = sol_limit - 1; }, true, true},
      {"root", 0, none, true, true},
      {"help repetition root", 0, [](phase&) { rule_kind = RK_HELP_REP; }, false, false},
      {"defender-first help repetition root", 0, [](phase&) { rule_kind = RK_HELP_REP_YO; }, false, false},
      {"help repetition below the root", 1, [](phase&) { rule_kind = RK_HELP_REP; }, true, true},
  };
  for (const row& r : rows) {
    reset_escape_tables();
    SetUp();
    small_tables(64, 4, true);
    phase p = at(r.depth, 0x5151);
    r.change(p);
    mhe_note_escape(&p);
    mye_note_escape(&p);
    EXPECT_EQ(hist_sum(mhe_ops), r.mhe ? 1 : 0) << r.what;
    EXPECT_EQ(hist_sum(mye_ops), r.mye ? 1 : 0) << r.what;
  }
}

// A fixed table of ten: nine shallow positions (3 plies left; six of them hit once) and a
// deep one (8 plies left). The eleventh store reuses: G = 4 and counter 1 holds exactly 4,
// so the threshold is 2; the three shallow unreferenced entries go, fewer than G, so the
// reuse depth rises.
TEST_F(EscapeTable, FullFixedTableReusesShallowUnreferencedEntries) {
  small_tables(10, 4, true);
  for (const table_ops* t : {&mhe_ops, &mye_ops}) {
    SCOPED_TRACE(t->name);
    mye_reuse_depth = 4;
    std::vector<phase> ps;
    for (int i = 0; i < 9; ++i) ps.push_back(at(6, 0x100 + i));
    ps.push_back(at(1, 0x200));
    for (const phase& p : ps) t->store(&p);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t->lookup(&ps[i]), 1);

    testing::internal::CaptureStdout();
    const phase extra = at(6, 0x300);
    t->store(&extra);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string message = std::string("*** 3個の ") + t->name + " テーブル（参照回数 2以下）を再使用します...\n\n";
    EXPECT_NE(out.find(message), std::string::npos) << out;

    EXPECT_EQ(*t->entries, 10);
    EXPECT_EQ(mye_reuse_depth, 5);
    EXPECT_EQ(chained(*t), 8);
    EXPECT_EQ(hist_sum(*t), 8);
    EXPECT_EQ(t->lookup(&ps[0]), 1);  // referenced: kept (and aged)
    EXPECT_EQ(t->lookup(&ps[9]), 1);  // too deep to reuse
    EXPECT_EQ(t->lookup(&ps[7]), 0);
    EXPECT_EQ(t->lookup(&extra), 1);
  }
}

// Every entry referenced 255 times with 5 plies left and a reuse depth of 4: the first sweep
// frees nothing (255 is not below the threshold 255), the second neither (5 plies are not
// below 5), the third frees all ten at count 253.
TEST_F(EscapeTable, SaturatedCountsSweepUntilEntriesFree) {
  small_tables(10, 2, true);
  std::vector<phase> ps;
  for (int i = 0; i < 10; ++i) ps.push_back(at(4, 0x700 + i));
  for (const phase& p : ps) {
    mhe_store(&p);
    for (int h = 0; h < 260; ++h) mhe_lookup(&p);
  }
  EXPECT_EQ(mhe_refs_hist[255], 10);
  EXPECT_EQ(mye_reuse_depth, 4);

  testing::internal::CaptureStdout();
  const phase extra = at(4, 0x800);
  mhe_store(&extra);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("*** 10個の MHE テーブル（参照回数 255以下）を再使用します...\n\n"), std::string::npos) << out;
  EXPECT_EQ(mye_reuse_depth, 5);  // raised twice, lowered once
  // The freed entries left counter 253, the saturated ones are still counted at 255: the
  // counters are off, their sum is not.
  EXPECT_EQ(mhe_refs_hist[253], -10);
  EXPECT_EQ(mhe_refs_hist[255], 10);
  EXPECT_EQ(hist_sum(mhe_ops), chained(mhe_ops));
  EXPECT_EQ(chained(mhe_ops), 1);
}

// Many reuses of a small table with hits and ageing between them.
TEST_F(EscapeTable, HistogramSumFollowsTheEntriesThroughReuses) {
  length = 30;
  small_tables(20, 8, true, 30);  // reuse depth 22
  testing::internal::CaptureStdout();
  for (std::uint64_t i = 1; i <= 300; ++i) {
    const phase p = at(9 + static_cast<int>(i % 5), i * 0x9e3779b97f4a7c15ULL);
    mhe_store(&p);
    if (i % 3 == 0) mhe_lookup(&p);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("MHE テーブル"), std::string::npos);
  EXPECT_EQ(hist_sum(mhe_ops), chained(mhe_ops));
  std::int64_t free_entries = 0;
  for (const escape_entry* e = mhe_free; e; e = e->next) {
    EXPECT_EQ(e->refs, 0);
    ++free_entries;
  }
  EXPECT_EQ(free_entries + chained(mhe_ops), 20);
}

// Growth is charged with both tables, one more block, both bucket arrays and the pools.
TEST_F(EscapeTable, GrowthWithinTheBudgetElseReuse) {
  for (const bool room : {false, true}) {
    SCOPED_TRACE(room ? "room" : "no room");
    reset_escape_tables();
    small_tables(10, 4, false);
    const std::uint64_t need = 24 * (10 + 10 + ESCAPE_BLOCK_ENTRIES) + 8 * (4 + 4) + pool_bytes(node_blocks, phase_blocks);
    mem_budget = room ? need : need - 1;
    std::vector<phase> ps;
    for (int i = 0; i < 11; ++i) ps.push_back(at(6, 0x400 + i));
    testing::internal::CaptureStdout();
    for (const phase& p : ps) mhe_store(&p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("MHE テーブル") == std::string::npos, room) << out;
    EXPECT_EQ(mhe_entries, room ? 10 + ESCAPE_BLOCK_ENTRIES : 10);
    EXPECT_EQ(mye_entries, 10);
    EXPECT_EQ(mhe_lookup(&ps[0]), room ? 1 : 0);
    EXPECT_EQ(mhe_lookup(&ps[10]), 1);
  }
}

TEST_F(EscapeTable, SelfLinkedChainIsAFailedCheck) {
  small_tables(4, 1, true);
  const phase a = at(3, 0xa), b = at(3, 0xb);
  mhe_store(&a);
  mhe_table[0]->next = mhe_table[0];
  EXPECT_EXIT(mhe_lookup(&b), testing::ExitedWithCode(255), "\\([0-9]+\\): hash_hsp != hash_hsp->next");
}

}  // namespace
}  // namespace tovu
