/*
 * Checks the text of the search trace, the proven-tree printout and the node memory summary
 * against literal strings. The fixture points the global path_node at its own array and starts
 * with output_file null; a test that wants trace text calls open_output, lets the trace functions
 * write, and reads the file back through written. Nodes from make_node live on the stack and are
 * linked with push_child, while the memory test takes its nodes from the pool with node_alloc.
 * Piece state, rule state and the pools are globals, so the fixture resets them both before and
 * after a test.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/line.h"
#include "core/node.h"
#include "core/position.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "pieces/fairy_slot.h"
#include "pieces/piece.h"
#include "search/diag.h"
#include "search/node_hash.h"
#include "search/pool.h"

namespace tovu {
namespace {

constexpr int PLIES = 8;

// Starts from no_move_template, so the fields not set here keep that template's values rather than
// zero. pc and kind get the same value, as for a man that moves as itself.
move board_move(int pc, int from, int to, std::uint8_t flags = 0, std::uint8_t flags2 = 0) {
  move m = no_move_template;
  m.pc = static_cast<std::uint8_t>(pc);
  m.kind = static_cast<std::uint8_t>(pc);
  m.from = static_cast<std::uint8_t>(from);
  m.to = static_cast<std::uint8_t>(to);
  m.flags = flags;
  m.flags2 = flags2;
  return m;
}

// A drop is a move whose origin is NOP; the formatter then writes 打 in place of "<" and the origin
// square.
move drop(int pc, int to) { return board_move(pc, NOP, to); }

// Cp932 text padded with blanks to `width` bytes.
std::string padded(const std::string& text, std::size_t width) {
  // The width counts bytes, and a Japanese character takes two: "初形" is 4 bytes, so a width of 13
  // adds 9 blanks. Text that already fills the width is returned as it is, which also keeps the
  // unsigned subtraction from wrapping.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

class Diag : public testing::Test {
 protected:
  void SetUp() override {
    reset_piece_state();
    reset_rule_state();
    reset_pools();
    // A problem set up earlier in this process may have left larger tables.
    ASSERT_TRUE(size_node_tables(NODE_HASH_MIN_HEADS));
    mem_budget = 64u << 20;
    saved_output = output_file;
    // Tracing stays off until a test calls open_output; the previous stream is kept aside and put
    // back in TearDown.
    output_file = nullptr;
    // A null entry means there is no node at that ply, so a move looked up against it can't be
    // taken for a recapture.
    for (int k = 0; k < PLIES; ++k) line[k] = nullptr;
    path_node = line;
    path_size = PLIES;
  }
  void TearDown() override {
    // Closing a tmpfile stream also deletes it. This has to come before the saved pointer is put
    // back, or the wrong stream would be closed.
    if (output_file) std::fclose(output_file);
    output_file = saved_output;
    // The array behind path_node is a member of the fixture and dies with it, so the global must
    // not keep pointing there.
    path_node = nullptr;
    path_size = 0;
    reset_pools();
    reset_rule_state();
    reset_piece_state();
  }
  void open_output() {
    output_file = std::tmpfile();
    ASSERT_NE(output_file, nullptr);
  }
  // Everything written to the output file so far.
  static std::string written(FILE* f) {
    std::fflush(f);
    std::string out;
    std::rewind(f);
    // c is an int so that a 0xff byte in the text is not mistaken for EOF. Reading up to the end
    // also leaves the stream ready for further writing.
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
  }
  static node make_node(int depth, const move& mv, std::uint32_t pn, std::uint32_t dn) {
    node n{};
    n.depth = static_cast<std::uint16_t>(depth);
    n.mv = mv;
    n.PR_NO = pn;
    n.DP_NO = dn;
    // This value stands for "no step count": the trace then prints a plain 0, while a node with
    // depth 1 and steps 4 prints 1+4=5.
    n.steps = 0xffff;
    return n;
  }

  node* line[PLIES];
  FILE* saved_output = nullptr;
};

// Values from INFINITE down to INFINITE-9999 are written relative to ∞. At a distance of 10000 the
// plain number returns, 1073731823, and values above INFINITE are plain as well.
TEST_F(Diag, NumberTexts) {
  const struct {
    std::uint32_t value;
    const char* text;
  } cases[] = {
      {INFINITE, "∞"},          {INFINITE - 5, "∞-5"}, {INFINITE - 9999, "∞-9999"},
      {INFINITE - 10000, "1073731823"}, {0, "0"},           {1, "1"},
      {0xffffffffu, "4294967295"},
  };
  for (const auto& c : cases) EXPECT_STREQ(trace_format_number(c.value), c.text) << c.value;

  // Eight numbers of one line stay valid together.
  const char* texts[8];
  // The texts are collected first and compared in a second loop: were they to share one buffer,
  // each pointer would show the last number, 107.
  for (int i = 0; i < 8; ++i) texts[i] = trace_format_number(static_cast<std::uint32_t>(i + 100));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::string(texts[i]), std::to_string(i + 100));
}

TEST_F(Diag, MoveTexts) {
  ASSERT_STREQ(piece_cell[PC_FU], "歩");
  // This parent moved to 35, so a move to 35 at ply 2 gets the mark 同. The lookup goes to line[ply
  // - 1]: ply 1 finds the null line[0], and ply -1 asks for no lookup.
  node parent = make_node(1, board_move(PC_GI, make_square(3, 6), make_square(3, 5)), 1, 1);
  line[1] = &parent;
  const struct {
    const char* name;
    move mv;
    int ply;
    const char* text;
  } cases[] = {
      {"root", no_move_template, 0, "初形"},
      {"zero piece byte", move{}, 0, "初形"},
      {"drop", drop(PC_KI, make_square(5, 5)), 2, "55金打"},
      {"board move", board_move(PC_HI, make_square(2, 8), make_square(2, 3)), 2, "23飛<28"},
      {"promotion", board_move(PC_HI, make_square(2, 8), make_square(2, 3), MV_PROMOTE), 2, "23飛成<28"},
      {"recolouring", board_move(PC_HI, make_square(2, 8), make_square(2, 3), MV_RECOLOUR), 2, "23飛転<28"},
      {"recapture", board_move(PC_FU, make_square(3, 6), make_square(3, 5)), 2, "35同歩<36"},
      {"drop recapture", drop(PC_FU, make_square(3, 5)), 2, "35同歩打"},
      {"recapture without ply", board_move(PC_FU, make_square(3, 6), make_square(3, 5)), -1, "35歩<36"},
      {"first ply has no parent move", board_move(PC_FU, make_square(3, 6), make_square(3, 5)), 1, "35歩<36"},
  };
  for (const auto& c : cases) EXPECT_STREQ(trace_format_move(c.mv, c.ply), c.text) << c.name;

  // Four move texts of one line stay valid together.
  const char* a = trace_format_move(drop(PC_KI, make_square(1, 1)), -1);
  const char* b = trace_format_move(drop(PC_KI, make_square(1, 2)), -1);
  const char* c = trace_format_move(drop(PC_KI, make_square(1, 3)), -1);
  const char* d = trace_format_move(drop(PC_KI, make_square(1, 4)), -1);
  // The comparisons wait until the fourth call is done, so a formatter with fewer than four
  // buffers would already have overwritten the first text.
  EXPECT_STREQ(a, "11金打");
  EXPECT_STREQ(b, "12金打");
  EXPECT_STREQ(c, "13金打");
  EXPECT_STREQ(d, "14金打");
}

TEST_F(Diag, NodeAndNoteLines) {
  open_output();
  node root = make_node(0, no_move_template, 1, 1);
  // The last column of the trace line comes from flags2 under this rule kind: 0x83 is shown as 3,
  // without its high bit.
  node parent = make_node(1, board_move(PC_GI, make_square(3, 6), make_square(3, 5), 0, 0x83), INFINITE - 5, 7);
  parent.steps = 4;
  parent.flags = NF_SHARED;
  line[0] = &root;
  line[1] = &parent;
  node recapture = make_node(2, board_move(PC_FU, make_square(3, 6), make_square(3, 5)), 0, INFINITE);
  recapture.steps = 3;
  recapture.flags = NF_PROVEN | NF_SETTLED;
  recapture.rep = 2;
  node mate = make_node(3, drop(PC_KI, make_square(5, 5)), 1, 1);

  trace_rule();
  // The parentheses hold the node's own two numbers and the brackets hold the two arguments.
  trace_node(&root, INFINITE, INFINITE - 5);
  trace_node(&parent, 12, INFINITE);
  rule_kind = RK_DEVIL;  // the last value becomes the repetition count
  trace_node(&recapture, INFINITE, INFINITE);
  // Put back so that the devil kind affects just the one line above.
  rule_kind = RK_DIRECT;
  trace_child_note(&mate, "詰");
  trace_node_note(&recapture, "保留（ループ）");

  // Child lines are indented by two more blanks but pad the move to 11 bytes instead of 13, so
  // what follows lines up: 5+13 and 7+11 are both 18.
  const std::string expected = std::string("--------------------\n") +
      "  0: " + padded("初形", 13) + " (1,1) [∞,∞-5] 0 0000 0\n" +
      "  1: " + padded("35銀<36", 13) + " (∞-5,7) [12,∞] 1+4=5 0200 3\n" +
      "  2: " + padded("35同歩<36", 13) + " (0,∞) [∞,∞] 2+3=5 8800 2\n" +
      "    3: " + padded("55金打", 11) + " 詰\n" +
      "  2: " + padded("35同歩<36", 13) + " 保留（ループ）\n";
  EXPECT_EQ(written(output_file), expected);
}

TEST_F(Diag, ChildTableInListOrder) {
  open_output();
  node parent = make_node(0, no_move_template, 1, 1);
  line[0] = &parent;
  node first = make_node(1, board_move(PC_HI, make_square(2, 8), make_square(2, 2), MV_PROMOTE), 0, INFINITE);
  // Zero is a real step count, printed as 1+0=1; the other child keeps 0xffff and shows a plain 0.
  first.steps = 0;
  first.flags = NF_PROVEN | NF_SETTLED | NF_YO_HASHED;
  first.board_key = 0x0123456789abcdefULL;
  first.hand_key = 0x00ff00ff;
  node second = make_node(1, drop(PC_KI, make_square(5, 2)), 3, 2);
  second.board_key = 0xfedcba9800000001ULL;
  second.hand_key = 0;
  // push_child puts a node at the head of the list, so the child pushed last is printed first.
  push_child(&parent, &second);
  push_child(&parent, &first);

  trace_children(&parent);
  const std::string expected =
      "    1: " + padded("22飛成<28", 11) + " (0,∞) 1+0=1 8804 01234567-89abcdef 00ff00ff\n" +
      "    1: " + padded("52金打", 11) + " (3,2) 0 0000 fedcba98-00000001 00000000\n";
  EXPECT_EQ(written(output_file), expected);
}

// output_file is still null here, so the test passes if none of the trace functions tries to write
// through it.
TEST_F(Diag, NothingWithoutAnOutputFile) {
  node root = make_node(0, no_move_template, 1, 1);
  node child = make_node(1, drop(PC_KI, make_square(5, 2)), 1, 1);
  push_child(&root, &child);
  trace_rule();
  trace_node(&root, 1, 1);
  trace_child_note(&child, "詰");
  trace_node_note(&root, "詰");
  trace_children(&root);
  SUCCEED();
}

// Only proven children are followed, depth first, and no recapture mark is written.
TEST_F(Diag, ProvenTree) {
  node root = make_node(0, no_move_template, 0, INFINITE);
  node check = make_node(1, board_move(PC_HI, make_square(2, 8), make_square(2, 2)), 0, INFINITE);
  node other = make_node(1, drop(PC_KI, make_square(5, 2)), 3, 2);
  node reply = make_node(2, board_move(PC_OU, make_square(3, 1), make_square(2, 2)), 0, INFINITE);
  // Proven itself, but its parent is not, so the walk must not reach it.
  node below_other = make_node(2, board_move(PC_OU, make_square(5, 1), make_square(4, 1)), 0, INFINITE);
  node mate = make_node(3, drop(PC_KI, make_square(2, 3)), 0, INFINITE);
  node escape = make_node(3, drop(PC_GI, make_square(2, 1)), INFINITE, 0);
  push_child(&root, &other);
  push_child(&root, &check);
  push_child(&check, &reply);
  push_child(&other, &below_other);
  push_child(&reply, &escape);
  push_child(&reply, &mate);
  line[1] = &check;  // the current line must not make the reply a recapture

  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  print_proven_tree(&root, f);
  // The indentation is 2*ply+1 blanks. The reply lands on 22, where the check has just moved, and
  // still prints as 22王 without 同.
  EXPECT_EQ(written(f), std::string(" 0: 初形\n") + "   1: 22飛<28\n" + "     2: 22王<31\n" +
                            "       3: 23金打\n");
  std::fclose(f);
}

// Adds nothing to the fixture; it gives the memory test a suite name of its own.
class MemoryStatistics : public Diag {};

TEST_F(MemoryStatistics, CountsEveryNodeOfTheBlocks) {
  node* root = node_alloc();
  root->board_key = 1;
  // print_memory_statistics takes no node, so the tree it counts has to hang from this global.
  ndp_root = root;
  hi_node_hash_register(root);
  node* mated = node_alloc();
  mated->depth = 1, mated->board_key = 2, mated->PR_NO = 0, mated->DP_NO = INFINITE;
  yo_node_hash_register(mated);
  node* escaped = node_alloc();
  escaped->depth = 1, escaped->PR_NO = INFINITE, escaped->DP_NO = 0;
  node* fresh = node_alloc();
  fresh->depth = 1;
  push_child(root, fresh);
  push_child(root, escaped);
  push_child(root, mated);
  node* cached = node_alloc();  // solved, freed, still in its table
  cached->depth = 3, cached->board_key = 3, cached->PR_NO = 0, cached->DP_NO = INFINITE;
  yo_node_hash_register(cached);
  node_free_keep_solved(cached);

  // Five of the 100,000 nodes are taken: four in the tree and one freed but still hashed, which
  // leaves 99,995. The hashed line overlaps the others: root on the hi side, mated and cached on
  // the yo side.
  const std::string common =
      "ノード不足発生時\n\n"
      "  free-node:      99,995\n"
      "free-hashed:           1 (mate: 1, escape: 0)\n"
      "       tree:           4 (hi: 1, yo: 1, m: 1, e: 1)\n"
      "  【 hashed:           3 (hi: 1, yo: 2) 】\n";
  testing::internal::CaptureStdout();
  print_memory_statistics("ノード不足発生時\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), common + "      total:     100,000 / 100,000\n\n");

  node_alloc();  // held by nobody the summary knows: shown as missing
  testing::internal::CaptureStdout();
  print_memory_statistics("ノード不足発生時\n");
  std::string missing = common;
  // One node fewer is free and no other line counts it, so the sum is 99,994+1+4=99,999 and the
  // shortfall (1) is printed.
  missing.replace(missing.find("99,995"), 6, "99,994");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), missing + "      total:     100,000 / 99,999 (1)\n\n");
}

}  // namespace
}  // namespace tovu
