// Search-time services through the modules they call: the move notation, the status line
// and the board, the MOVES= reader. The dead-position test waits for the current-line
// tables of the retro searches and stays disabled until they are built.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/line.h"
#include "core/option_words.h"
#include "core/position.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/legality.h"
#include "moves/notation.h"
#include "moves/rule_hooks.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "run/arrange.h"
#include "run/option.h"
#include "search/pool.h"
#include "search/services.h"
#include "stream_text.h"

namespace tovu {
namespace {

// The tens digit is the file and the units digit the rank, so 56 becomes make_square(5, 6). Zero
// has no file or rank, which is why position_after tests for it before calling here.
std::uint8_t at(int fr) { return make_square(fr / 10, fr % 10); }

// Builds the position just after one move, with nothing on the board but the man that moved. A
// from_fr of 0 means a drop and leaves NOP as the origin. The mover is taken to be the attacker,
// in both the owner bit and PF_HI_MOVED, so a test about a defender move must overwrite flags and
// the destination square afterwards.
phase position_after(std::uint16_t depth, int pc, int from_fr, int to_fr) {
  phase p{};
  p.hi_king = p.yo_king = p.imitator = NOP;
  p.depth = depth;
  p.mv = no_move_template;
  p.mv.pc = p.mv.kind = static_cast<std::uint8_t>(pc);
  p.mv.from = from_fr ? at(from_fr) : static_cast<std::uint8_t>(NOP);
  p.mv.to = at(to_fr);
  p.board[p.mv.to] = static_cast<std::uint8_t>(pc | B_HI);
  p.flags = PF_HI_MOVED;
  return p;
}

class ServicesThrough : public testing::Test {
 protected:
  void SetUp() override {
    reset_piece_state();
    reset_rule_state();
    reset_options();
    for (auto& p : line) p = nullptr;
    path_phase = line;
    path_size = LINE;
    saved_output = output_file;
    saved_width = trace_width;
  }
  void TearDown() override {
    // Closes a stream that the test opened itself; the one found in SetUp is compared by pointer
    // and left open.
    if (output_file && output_file != saved_output) std::fclose(output_file);
    output_file = saved_output;
    trace_width = saved_width;
    path_phase = nullptr;
    path_size = 0;
    reset_options();
    reset_rule_state();
    reset_piece_state();
  }
  static constexpr int LINE = 64;
  // Borrowed pointers to phases on the test's own stack. TearDown clears path_phase so that
  // nothing keeps pointing into a finished fixture.
  phase* line[LINE] = {};
  FILE* saved_output = nullptr;
  std::int32_t saved_width = 0;
};

// The move line is indented two blanks a ply, starting again after trace_width plies.
TEST_F(ServicesThrough, TraceLinesWrapAtTheTraceWidth) {
  output_file = std::tmpfile();
  ASSERT_NE(output_file, nullptr);
  trace_width = 50;
  trace_depth = 60;
  length = 61;
  std::string expected;
  // With a width of 50, plies 1 and 51 give i = 0, plies 2 and 52 give i = 1, and ply 50 gives i =
  // 49, an indent of 98 columns. That longest indent is why the buffer below has 160 spare bytes.
  for (int d : {1, 2, 50, 51, 52}) {
    phase p = position_after(static_cast<std::uint16_t>(d), PC_KI, 56, 55);
    char text[MOVE_TEXT_SIZE];
    format_move(&p, text);
    const int i = (d - 1) % 50;
    char want[MOVE_TEXT_SIZE + 160];
    // Column zero needs its own format, because %*c prints one blank even when the width is 0.
    if (i == 0) {
      std::snprintf(want, sizeof want, "%2d: %s\n", d, text);
    } else {
      std::snprintf(want, sizeof want, "%*c%2d: %s\n", 2 * i, ' ', d, text);
    }
    expected += want;
    EXPECT_EQ(trace_move_line(&p), 0) << d;
  }
  EXPECT_EQ(stream_text(output_file), expected);
  EXPECT_EQ(expected.find("51: "), expected.find("\n51: ") + 1) << "ply 51 starts its line";

  // A retraction is marked; the last traced ply ends the line when its parity differs.
  std::rewind(output_file);
  // Ply 60 equals trace_depth and is even while length is 61, so the call returns 1 where the
  // shallower plies returned 0. Writing restarted at the head of the file, so the check below
  // looks for a substring and not for the whole text.
  phase r = position_after(60, PC_KI, 56, 55);
  r.flags |= PF_RETRO;
  char text[MOVE_TEXT_SIZE];
  format_retraction(&r, text);
  EXPECT_EQ(trace_move_line(&r), 1);
  const std::string out = stream_text(output_file);
  EXPECT_NE(out.find(std::string("R] ") + text), std::string::npos);
}

// The key C shows the current line at the next tick, once.
TEST_F(ServicesThrough, KeyShowsTheLineOnce) {
  // The duplicate keeps the real standard input reachable while the pipe stands in for descriptor
  // 0. The key is written before the tick, so it is already waiting when the tick polls.
  int saved = dup(0), fds[2];
  ASSERT_EQ(pipe(fds), 0);
  dup2(fds[0], 0);
  ASSERT_EQ(write(fds[1], "C", 1), 1);
  phase root = position_after(0, PC_KI, 56, 55);
  phase ply1 = position_after(1, PC_KI, 56, 55);
  line[0] = &root;
  line[1] = &ply1;
  length = 3;
  rule_kind = RK_HELP;
  run_state = RS_SEARCH;
  opt_xd = 0;
  testing::internal::CaptureStdout();
  timer_tick();
  const std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(opt_xd, 0) << "a one-shot display";
  EXPECT_EQ(show_line_once, 0);
  EXPECT_EQ(display_ticks, 0);
  // This fixture does not save run_state, so the test sets it again by hand.
  run_state = RS_SOLVE;
  dup2(saved, 0);
  close(saved);
  close(fds[0]);
  close(fds[1]);
}

// The reader and the matcher agree on the pattern layout.
TEST_F(ServicesThrough, PrescribedListAsTyped) {
  static char text[128];
  std::strcpy(text, "MOVES=55金打 同歩<54");
  const std::string typed(text);
  parse_upstream_moves(text, typed.c_str());
  ASSERT_EQ(upstream_count, 2);
  phase root = position_after(0, PC_KI, 56, 55);
  line[0] = &root;
  phase dropped = position_after(1, PC_KI, 0, 55);
  // Same man and target as the drop, but with 56 as its origin, so the 打 in the first pattern must
  // refuse it.
  phase moved = position_after(1, PC_KI, 56, 55);
  EXPECT_EQ(move_matches_upstream(&dropped), 1);
  EXPECT_EQ(move_matches_upstream(&moved), 0);
  // 同 is judged against the destination of the ply before, so ply 1 has to be in the line before
  // the second pattern is tried. Both candidates come from 54; one lands on 55 as ply 1 did, the
  // other on 53.
  line[1] = &dropped;
  phase recapture = position_after(2, PC_FU, 54, 55);
  recapture.flags = 0;
  recapture.board[at(55)] = PC_FU | B_YO;
  phase elsewhere = position_after(2, PC_FU, 54, 53);
  elsewhere.flags = 0;
  EXPECT_EQ(move_matches_upstream(&recapture), 1);
  EXPECT_EQ(move_matches_upstream(&elsewhere), 0);
}

// Retractions two deep: the attacker has two, the defender none after either.
int attacker_retractions = 2;
void two_retractions(node* ndp, phase* php) {
  for (int i = 0; i < attacker_retractions; ++i) {
    node* child = node_alloc();
    *child->php = *php;
    // The whole-phase copy also brings the parent's link, which must be cut before the child is
    // pushed. The depths are set after the copy for the same reason: it would overwrite them.
    child->php->next = nullptr;
    child->depth = static_cast<std::uint16_t>(ndp->depth + 1);
    child->php->depth = child->depth;
    push_child(ndp, child);
  }
}
void no_retractions(node*, phase*) {}

TEST_F(ServicesThrough, DISABLED_EveryRetractionDies) {
  reset_pools();
  mem_budget = 64u << 20;
  const rule_hooks saved_slot = slot;
  slot.hi_gen_retractions = two_retractions;
  slot.yo_gen_retractions = no_retractions;
  node* root = node_alloc();
  root->php->flags = PF_HI_MOVED;
  // Counted after the root is allocated, so an equal free count later shows that the two children
  // went back to the pool.
  const node_counts before = node_census();
  opt_xp = 1;
  EXPECT_EQ(retro_dead_within(root), -1);
  EXPECT_EQ(root->next, nullptr) << "the children are discarded";
  EXPECT_EQ(node_census().free_nodes, before.free_nodes);
  opt_xp = 0;
  EXPECT_EQ(retro_dead_within(root), 0) << "no plies left to look";
  slot = saved_slot;
  reset_pools();
}

}  // namespace
}  // namespace tovu
