// The reset between problems: after a problem that defined a fairy piece and searched
// (blocks taken, node tables filled, movement tables rebuilt), the next problem finds what
// a start without the first one gives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/line.h"
#include "core/position.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/legality.h"
#include "pieces/fairy_def.h"
#include "pieces/fairy_slot.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"
#include "pieces/piece_handlers.h"
#include "run/arrange.h"
#include "search/dfpn_numbers.h"
#include "search/dfpns_sub.h"
#include "search/node_hash.h"
#include "search/pool.h"
#include "search/services.h"

namespace tovu {
namespace {

bool read(const std::string& text) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (f == nullptr) return false;
  const int r = arrange_problem(f);
  std::fclose(f);
  return r == 0;
}

// The directmate search from the root, as the root driver starts it.
void search() {
  run_state = RS_SEARCH;
  build_ordering_bitboards();
  node* root = ndp_root;
  root->php = nullptr;
  path_node[0] = root;
  pn_thresh[0] = dn_thresh[0] = INFINITE;
  nodes_lo = 1;
  dfpn_count = 0;
  next_progress = 0xffffffff;
  if (path_phase[0]->flags & PF_HI_MOVED) {
    yo_dfpn_direct(root);
  } else {
    hi_dfpn_direct(root);
  }
  run_state = RS_SOLVE;
}

void add_list(std::string& out, const std::uint8_t* list) {
  out += '[';
  for (; list && *list != 0xff; ++list) out += std::to_string(*list) + ' ';
  out += ']';
}

void add_board(std::string& out, const std::uint8_t* board) {
  if (board == nullptr) {
    out += '-';
    return;
  }
  out.append(reinterpret_cast<const char*>(board), 82);
}

// What the piece state holds, by content (never by address): every record and the movement
// tables of every code, the lists and boards of the squares, the square order.
std::string piece_state_text() {
  std::string out;
  for (int pc = 0; pc < PIECE_CODES; ++pc) {
    if (!piece_records[pc]) continue;
    const piece& p = PIECE(pc);
    out += std::to_string(pc) + ':' + (p.name ? p.name : "-") + ' ' + std::to_string(p.attr) + ' ' +
           std::to_string(p.move_type) + ' ' + std::to_string(p.fp_id) + ' ' + std::to_string(p.chameleon_next) +
           (p.hi_effect_leap == static_cast<piece_query_fn>(handler_nop) ? " e" : " E") +
           (p.yo_check_ride == static_cast<piece_query_fn>(hook_return0) ? " c" : " C");
    if (!hi_leap_tbl[pc]) continue;
    for (int sq = 0; sq < 82; ++sq) {
      add_list(out, hi_leap_tbl[pc][sq]);
      add_list(out, yo_leap_tbl[pc][sq]);
      for (std::uint8_t*** rays : {hi_ride_tbl[pc], yo_ride_tbl[pc]}) {
        for (std::uint8_t** r = rays[sq]; r && *r; ++r) add_list(out, *r);
      }
      add_board(out, hi_attack_tbl[pc][sq]);
      add_board(out, yo_attack_tbl[pc][sq]);
    }
    add_board(out, hi_dead_tbl[pc]);
    add_board(out, yo_dead_tbl[pc]);
  }
  for (int sq = 0; sq < 82; ++sq) {
    add_board(out, hi_near_tbl[sq]);
    add_board(out, yo_near_tbl[sq]);
    add_board(out, hi_line_tbl[sq]);
    add_board(out, yo_line_tbl[sq]);
    add_board(out, lion_tbl[sq]);
    add_list(out, king_step_tbl[sq]);
    add_list(out, leap_source_tbl[sq]);
    add_list(out, ride_source_tbl[sq]);
  }
  out.append(reinterpret_cast<const char*>(sq_order), sizeof sq_order);
  for (const char* cell : piece_cell) out += std::string(cell ? cell : "-") + '|';
  for (const auto& text : slot_vector_texts) out += std::string(text) + '|';
  out += std::to_string(role_pc.imitator_pc) + ' ' + std::to_string(role_pc.chameleon_pc) + ' ' +
         std::to_string(chameleon_count) + ' ' + std::to_string(replaced_std_pieces) + ' ' +
         std::to_string(move_types_used) + ' ' + (king_alt_name ? king_alt_name : "-");
  out.append(reinterpret_cast<const char*>(hand_pcs), sizeof hand_pcs);
  out.append(reinterpret_cast<const char*>(piece_box), sizeof piece_box);
  out.append(reinterpret_cast<const char*>(root_template.yo_hand), sizeof root_template.yo_hand);
  for (int id = 0; id < FP_ROWS; ++id) {
    const fp_type& r = fp_table[id];
    out += std::to_string(id) + (r.name ? r.name : "-") + std::to_string(r.attr) + ' ' + std::to_string(r.move_type);
    for (const char* const* n = r.names; n && *n; ++n) out += std::string(" ") + *n;
    out += std::to_string(vector_count(r.hi_leaps)) + std::to_string(vector_count(r.hi_rides));
    out.append(fp_display[id].face, sizeof fp_display[id].face);
  }
  return out;
}

std::uint64_t table_entries() {
  std::uint64_t count = 0;
  for (node* const* heads : {hi_node_hash, yo_node_hash}) {
    for (std::uint32_t b = 0; b < node_hash_size; ++b) {
      for (const node* e = heads[b]; e; e = e->hash_next) ++count;
    }
  }
  return count;
}

// The search of the problem read and what it leaves in the pools and tables.
std::string search_text() {
  search();
  const node* root = ndp_root;
  const node_counts n = node_census();
  return "PR " + std::to_string(root->PR_NO) + " DP " + std::to_string(root->DP_NO) + " steps " +
         std::to_string(root->steps) + " visits " + std::to_string(dfpn_count) + " keys " +
         std::to_string(path_phase[0]->board_key) + '/' + std::to_string(path_phase[0]->hand_key) + " free " +
         std::to_string(n.free_nodes) + " tree " + std::to_string(n.tree) + " hashed " +
         std::to_string(n.free_hashed) + " entries " + std::to_string(table_entries()) + " blocks " +
         std::to_string(node_blocks) + '/' + std::to_string(phase_blocks);
}

const char* const standard_problem = "「t」\n最善 33馬35桂37香, 11玉12桂13銀22歩54馬 #5\n";
// A knight-rider (F1) mates in 3; the slot, its tables and the vectors in play are new.
const char* const fairy_problem = "/EF1=KN\n「f」\n最善打歩可 55KN+飛, 11玉 #3\n";

class ProblemReset : public ::testing::Test {
 protected:
  void SetUp() override { reset_problem_state(); }
  void TearDown() override { reset_problem_state(); }
};

TEST_F(ProblemReset, AFairyProblemSearchedBeforeLeavesNothingBehind) {
  // The standard problem alone.
  const std::string start_pieces = piece_state_text();
  ASSERT_TRUE(read(standard_problem));
  const std::string read_pieces = piece_state_text();
  const std::string alone = search_text();
  ASSERT_TRUE(node_proven(ndp_root));

  // The fairy problem: a new piece set, searched.
  reset_problem_state();
  EXPECT_EQ(piece_state_text(), start_pieces);
  ASSERT_TRUE(read(fairy_problem));
  EXPECT_NE(piece_state_text(), read_pieces);
  EXPECT_TRUE(PIECE(PC_F1).attr & static_cast<std::int32_t>(B_PA_DEFINED));
  search();
  EXPECT_GT(table_entries(), 0u);
  EXPECT_GT(node_census().tree, 1u);

  // The standard problem again finds what it found alone.
  reset_problem_state();
  EXPECT_EQ(piece_state_text(), start_pieces);
  EXPECT_EQ(table_entries(), 0u);
  EXPECT_EQ(node_blocks, 0u);
  EXPECT_EQ(free_node, nullptr);
  EXPECT_FALSE(PIECE(PC_F1).attr & static_cast<std::int32_t>(B_PA_DEFINED));
  ASSERT_TRUE(read(standard_problem));
  EXPECT_EQ(piece_state_text(), read_pieces);
  EXPECT_EQ(search_text(), alone);
}

// What the reset copies back is what a whole build makes.
TEST_F(ProblemReset, TheCopiedPieceStateIsTheBuiltOne) {
  ASSERT_TRUE(read(fairy_problem));
  reset_piece_state();
  const std::string copied = piece_state_text();
  release_table_pools();
  reset_piece_state();
  EXPECT_EQ(piece_state_text(), copied);
}

}  // namespace
}  // namespace tovu
