/*
 * Checks the texts that the program writes for counts, problems, rule names, moves and
 * retractions. Most tests start from read_text, which feeds a string to arrange_problem and leaves
 * the result in global state; the formatters then print from that state. For problem lines the
 * check goes full circle: snapshot the globals, write the line, read it back and compare with a
 * second snapshot. The move tests skip the search and build a phase by hand through position_of,
 * which also sets the globals that steer the wording. Because that state is shared, the fixtures
 * restore it after each test.
 */
#include "moves/notation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/handlers.h"
#include "moves/rule_hooks.h"
#include "pieces/fp_catalog.h"
#include "run/arrange.h"
#include "run/rule.h"

namespace tovu {
namespace {

// A count arrives in two parts, worth millions * 1,000,000 + units. With millions present the
// units are padded to six digits: 12 and 345 give 12,000,345, not 12,345. Without millions there
// is no padding, so 999 stays 999, and a minus sign stands before the first group.
TEST(FormatCount, ThousandsSeparators) {
  struct row {
    long millions, units;
    const char* text;
  } rows[] = {
      {1, 234567, "1,234,567"}, {0, 999, "999"},       {12, 345, "12,000,345"}, {0, 1000, "1,000"},
      {0, 0, "0"},              {0, 100000, "100,000"}, {123, 456789, "123,456,789"}, {0, -1234, "-1,234"},
  };
  for (const auto& r : rows) {
    char buf[COUNT_TEXT_SIZE];
    // Wrapping the result in std::string compares the characters; two bare char pointers would be
    // compared by address.
    EXPECT_EQ(std::string(format_count(r.millions, r.units, buf)), r.text) << r.millions << " " << r.units;
  }
}

// What the latest read_text call wrote to stderr, kept so that a failing assertion can show why
// the reader refused a text. Each completed call overwrites it.
std::string last_messages;

// Reads one problem from a text the way batch mode does (reading and its checks only).
int read_text(const std::string& text, bool reset = true) {
  // Passing false keeps the piece set of the problem read before, which the full board test needs
  // for its changed face.
  if (reset) reset_problem_state();
  run_state = RS_BATCH;
  // The stream reads straight from the string's own memory, so the text must outlive it. Mode "r"
  // keeps the const_cast harmless. A null stream returns -1 before the capture starts, so that no
  // capture is left open.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (!f) return -1;
  // Google Test allows one stderr capture at a time, so it has to be ended before this function
  // returns, whatever arrange_problem answers.
  testing::internal::CaptureStderr();
  const int r = arrange_problem(f);
  last_messages = testing::internal::GetCapturedStderr();
  std::fclose(f);
  return r;
}

// What a problem line must carry over to the reader.
struct problem_snapshot {
  std::uint32_t kind;
  std::uint64_t cond;
  std::uint16_t length, range_lo, range_hi, retro_length;
  std::uint8_t pos_kings[2];
  std::uint8_t imitator;
  std::uint8_t board[BOARD_SQUARES];
  std::int16_t hi_hand[HAND_KINDS], yo_hand[HAND_KINDS];
};

// Copies the globals by value, so the result survives the reset that the next read_text performs.
// Take it before reading anything else.
problem_snapshot snapshot() {
  problem_snapshot s{};
  s.kind = rule_kind;
  s.cond = cond_bits;
  s.length = length;
  s.range_lo = range_lo;
  s.range_hi = range_hi;
  s.retro_length = retro_length;
  s.pos_kings[0] = pos_kings[0];
  s.pos_kings[1] = pos_kings[1];
  s.imitator = problem.imitator;
  // The sizes come from the snapshot's arrays, so their element types and lengths must stay in
  // step with those of problem.
  std::memcpy(s.board, problem.board, sizeof s.board);
  std::memcpy(s.hi_hand, problem.hi_hand, sizeof s.hi_hand);
  std::memcpy(s.yo_hand, problem.yo_hand, sizeof s.yo_hand);
  return s;
}

// Compares field by field and not with memcmp, since the struct has padding whose bytes carry no
// meaning. The checks are non-fatal: one run lists each differing field and square.
void expect_same(const problem_snapshot& a, const problem_snapshot& b, const std::string& what) {
  EXPECT_EQ(a.kind, b.kind) << what;
  EXPECT_EQ(a.cond, b.cond) << what;
  EXPECT_EQ(a.length, b.length) << what;
  EXPECT_EQ(a.range_lo, b.range_lo) << what;
  EXPECT_EQ(a.range_hi, b.range_hi) << what;
  EXPECT_EQ(a.retro_length, b.retro_length) << what;
  EXPECT_EQ(a.pos_kings[0], b.pos_kings[0]) << what;
  EXPECT_EQ(a.pos_kings[1], b.pos_kings[1]) << what;
  EXPECT_EQ(a.imitator, b.imitator) << what;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) EXPECT_EQ(a.board[sq], b.board[sq]) << what << " square " << sq;
  for (int pc = 0; pc < HAND_KINDS; ++pc) {
    EXPECT_EQ(a.hi_hand[pc], b.hi_hand[pc]) << what << " attacker hand " << pc;
    EXPECT_EQ(a.yo_hand[pc], b.yo_hand[pc]) << what << " defender hand " << pc;
  }
}

// The fairy definition lines of a problem file, which the problem line does not carry.
std::string definition_lines(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    // Leading blanks and a run of several slashes are both skipped before the letter is tested.
    // For "/EF1=KN" p is 0 and letter is 1, an E, so the line is kept. Blank lines and lines of
    // slashes alone give npos and drop out.
    std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] != '/') continue;
    std::size_t letter = line.find_first_not_of('/', p);
    if (letter != std::string::npos && (line[letter] == 'E' || line[letter] == 'e')) out += line + "\n";
  }
  return out;
}

// Every line of a problem line fits what the reader scans.
void expect_readable_lines(const char* text, const std::string& what) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) EXPECT_LE(line.size(), 512u) << what;
  // An empty text would make n - 1 wrap around, so the fatal check must come before the last
  // character is read. It leaves this helper only; the calling test goes on.
  std::size_t n = std::strlen(text);
  ASSERT_GT(n, 0u) << what;
  EXPECT_EQ(text[n - 1], '\n') << what;
}

// Reads the problem, writes its problem line, reads that back and compares. False when
// the reader refuses the original.
bool round_trip(const std::string& text, const std::string& what, std::string* line_out = nullptr) {
  if (read_text(text) != 0) return false;
  // Has to be taken here, as the second read_text below resets the state it copies.
  const problem_snapshot before = snapshot();
  // Static, so the next call overwrites it; callers who want the text get a copy through line_out.
  static char line[PROBLEM_LINE_SIZE];
  format_problem_line(&problem, line, sizeof line);
  if (line_out) *line_out = line;
  expect_readable_lines(line, what);
  // The definitions go in front because the reset also applies to the second read: a line with 騎
  // needs its "/EF1=KN" again before the piece can be recognised.
  const std::string again = definition_lines(text) + line;
  EXPECT_EQ(read_text(again), 0) << what << "\n" << again;
  expect_same(before, snapshot(), what + "\n" + line);
  // True says that the original was accepted, not that the comparison held; differences are
  // reported through the EXPECT checks alone.
  return true;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// read_text leaves run_state at RS_BATCH and a problem loaded, both global. The teardown puts the
// solving state back so that tests run later in the same process don't depend on the order.
class Notation : public ::testing::Test {
 protected:
  void TearDown() override {
    reset_problem_state();
    run_state = RS_SOLVE;
  }
};

TEST_F(Notation, ProblemFilesOfTheProjectReadBackTheSame) {
  // TOVU_TEST_DATA names the tests directory, so its parent is the project root. A trailing slash
  // in the macro would make parent_path return the tests directory itself.
  const std::filesystem::path root = std::filesystem::path(TOVU_TEST_DATA).parent_path();
  std::vector<std::filesystem::path> files;
  auto add_dir = [&files](const std::filesystem::path& dir) {
    // A directory that does not exist on this machine adds no files. The iteration over
    // tests/e2e/cases below has no such check and throws if that directory is absent.
    if (!std::filesystem::is_directory(dir)) return;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() == ".txt") files.push_back(e.path());
    }
  };
  for (const auto& c : std::filesystem::directory_iterator(root / "tests/e2e/cases")) add_dir(c.path() / "in");
  add_dir(root / "examples");
  add_dir(root / "tests/unit/data");
  add_dir("/work/shared/corpus/zukou");
  int accepted = 0;
  for (const auto& f : files) {
    const std::string text = file_text(f);
    // A plain substring search over the whole text: either mark anywhere, even inside a remark,
    // leaves the file out.
    if (text.find("MOVES") != std::string::npos || text.find("/O") != std::string::npos) continue;
    if (round_trip(text, f.string())) ++accepted;
  }
  // Refused files are not failures, so without this minimum the test would pass even if no file
  // was found or accepted.
  EXPECT_GE(accepted, 10);
}

// The expected lines show the normal form: the stipulation moves behind the position, an empty
// hand given as "+0" becomes a bare "+", and Latin short names become the full rule name. "H#6
// 53と, 51玉 +0." thus comes back as "協力詰 53と, 51玉 + #6".
TEST_F(Notation, ProblemLinesOfStipulationsConditionsAndHands) {
  struct row {
    const char* text;
    const char* line;  // the expected problem line, or null to check the round trip only
  } rows[] = {
      // 受先 parity: the marker stays out of the line and no 受先 condition comes back.
      {"H#6 53と, 51玉 +0.", "協力詰 53と, 51玉 + #6\n"},
      {"協力詰 11角 +飛, 51玉 +歩 #7", "協力詰 11角 +飛, 51玉 +歩 #7\n"},
      // Series: "+1" straight after the number; ranges with and without a first length.
      {"連続協力詰 11角, 51玉 +0 #5+1", "連続協力詰 11角, 51玉 + #5+1\n"},
      {"SH# 11角, 51玉 +0 ##3-5+1", "連続協力詰 11角, 51玉 + ##3-5+1\n"},
      {"H# 11角, 51玉 +0 ##7", "協力詰 11角, 51玉 + ##7\n"},
      {"H# 11角, 51玉 +0 ##3-7", "協力詰 11角, 51玉 + ##3-7\n"},
      {"HR/H# 11角, 51玉 +0 #-2+3", "協力逆算／協力詰 11角, 51玉 + #-2+3\n"},
      {"レトロ協力自玉詰 59王 +金, 51玉 +0 #-1+4", nullptr},
      // Defender hand pieces of count 1 are written too.
      {"最善 14馬32と +飛金, 12玉22金42銀 +銀2桂香 #3", "最善詰 14馬32と +飛金, 12玉22金42銀 +銀2桂香 #3\n"},
      // Conditions, Latin names set off by '-'.
      {"PWCKoko協力詰 59王, 51玉 +0 #3", "PWC-Koko協力詰 59王, 51玉 + #3\n"},
      {"KokoLortapAll-in-Shogi協力詰 59王, 51玉 +0 #3", "Koko-Lortap-All-in-Shogi協力詰 59王, 51玉 + #3\n"},
      {"Messigny（欧州式）協力詰 59王, 51玉 +0 #3", nullptr},
      {"成禁Isardam-Kマキシ協力詰 59王, 51玉 +0 #3", nullptr},
      {"Isardam-K（タイプB）Take&Make協力詰 59王, 51玉 +0 #3", nullptr},
      {"キルケ打歩手数指定駒余り禁協力詰 59王, 51玉 +0 #3", nullptr},
      {"非王手可煙最善 59王 +飛, 51玉 +* #3", nullptr},
      {"悪魔 59王 +飛, 51玉 +* #3", nullptr},
      {"受先協力千日手 59王 +飛, 51玉 +* #4", nullptr},
      {"安南二歩王取無効協力自玉ステイルメイト 59王 +飛, 51玉 +0 #3", nullptr},
      {"位置[55/56]ヘルプセルフ協力詰 59王 +飛, 51玉 +0 #3", nullptr},
      {"/EF1=KN\n協力詰 19騎 +騎2, 51玉 +騎 #3", nullptr},
  };
  for (const auto& r : rows) {
    std::string line;
    // On a refusal the second read never happens, so last_messages still holds the complaint about
    // the original text.
    ASSERT_TRUE(round_trip(r.text, r.text, &line)) << r.text << "\n" << last_messages;
    if (r.line) {
      EXPECT_EQ(line, r.line) << r.text;
    }
  }
}

TEST_F(Notation, AFullBoardOfLongNamesGoesOnOverSeveralLines) {
  ASSERT_EQ(read_text("/EF1=KN\n協力詰 19騎, 51玉 +0 #3"), 0);
  // A face of the longest size for the slot, spelt so that the reader takes it.
  std::snprintf(fp_display[PIECE(PC_F1).fp_id].face, sizeof fp_display[0].face, "DKNIGHT");
  // Confirms that piece_cell shows the face just written into fp_display; otherwise the long text
  // below would not come about.
  ASSERT_STREQ(piece_cell[PC_F1], "DKNIGHT");
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    // Square 51 keeps the king placed by the read. The other squares alternate between the two
    // sides by the parity of their index.
    if (sq != make_square(5, 1)) problem.board[sq] = static_cast<std::uint8_t>((sq % 2 ? B_HI : B_YO) | PC_F1);
  }
  // hand_order ends at 0xff. Kinds that this problem does not define are passed over. The counts
  // take both extremes of width: 9999 needs four digits and still fits the 16-bit hand, while 1 is
  // the smallest count held.
  for (int i = 0; hand_order[i] != 0xff; ++i) {
    const int pc = hand_order[i];
    if (!(PIECE(pc).attr & static_cast<std::int32_t>(B_PA_DEFINED))) continue;
    problem.hi_hand[pc] = 9999;
    problem.yo_hand[pc] = 1;
  }
  const problem_snapshot before = snapshot();
  static char line[PROBLEM_LINE_SIZE];
  format_problem_line(&problem, line, sizeof line);
  // More than 700 characters cannot fit one line of at most 512, so the writer is forced to break
  // the text.
  EXPECT_GT(std::strlen(line), 700u);
  // The first newline must not be the final character, which means that there are at least two
  // lines.
  EXPECT_NE(std::strchr(line, '\n'), line + std::strlen(line) - 1) << "one line only:\n" << line;
  expect_readable_lines(line, line);
  // Read again in the same piece set (the face stays as set).
  ASSERT_EQ(read_text(line, false), 0) << line;
  expect_same(before, snapshot(), line);

  // A buffer too small for the text is cut, never overrun.
  char small[40];
  std::memset(small, 'x', sizeof small);
  // The array has 40 bytes but only 32 are offered, leaving the rest as a guard zone. The text may
  // fill 31 plus the terminator, and byte 32 must still hold its 'x'.
  format_problem_line(&problem, small, 32);
  EXPECT_EQ(std::strlen(small), 31u);
  EXPECT_EQ(small[32], 'x');
  // A size of 1 has room for the terminator alone.
  format_position(&problem, small, 1);
  EXPECT_STREQ(small, "");
}

// The text ends in "+ " with the blank kept; in a problem line the stipulation follows directly
// after it.
TEST_F(Notation, PositionTextOfAnEmptyDefenderHand) {
  ASSERT_EQ(read_text("協力詰 11角, 51玉 +0 #3"), 0);
  char text[PROBLEM_LINE_SIZE];
  format_position(&problem, text, sizeof text);
  EXPECT_STREQ(text, "11角, 51玉 + ");
}

// Conditions come out in a fixed order, not as typed: "PWCKoko成禁強欲" is named 強欲成禁PWC-Koko. In the
// short code a series range has its extra moves added, so ##3-5+1 gives 3+1 to 5+1, SH#4-6, while
// the single length #5+1 stays SH#5+1. The 受先 mark depends on parity and goal: H#6 has it and H#7
// not, but S#3 has it.
TEST_F(Notation, RuleNamesAndShortCodes) {
  struct row {
    const char* text;
    const char* name;
    const char* abbrev;
  } rows[] = {
      {"協力詰 59王, 51玉 +0 #7", "協力詰", "H#7"},
      {"協力詰 59王, 51玉 +0 #6", "協力詰（受先）", "H#6"},
      {"最善 59王 +飛, 51玉 +* #2", "最善詰（受先）", "#2"},
      {"S# 59王 +飛, 51玉 +* #3", "最善自玉詰（受先）", "S#3"},
      {"SH# 59王, 51玉 +0 ##3-5+1", "連続協力詰", "SH#4-6"},
      {"SH# 59王, 51玉 +0 #5+1", "連続協力詰", "SH#5+1"},
      {"HR/H# 59王, 51玉 +0 #-2+4", "協力逆算／協力詰（受先）", "HR/H#-2+4"},
      {"受先協力千日手 59王 +飛, 51玉 +* #4", "受先協力千日手", "H@4!US"},
      {"PWCKoko成禁強欲協力詰 59王, 51玉 +0 #3", "強欲成禁PWC-Koko協力詰", "H#3!GR!NP!CX!KO"},
      {"打歩PWCKマドラシ協力詰 59王, 51玉 +0 #3", "PWC-Kマドラシ打歩協力詰", "H#3!CX!KM!F"},
      {"Isardam-K（タイプB）協力詰 59王, 51玉 +0 #3", "Isardam-K（タイプB）協力詰", "H#3!IKB"},
      {"Isardam-K協力詰 59王, 51玉 +0 #3", "Isardam-K協力詰", "H#3!IK"},
      {"安南二歩王取無効位置[55/56]協力詰 59王, 51玉 +0 #3", "安南協力詰（二歩王取無効）王位置[55/56]",
       "H#3!AN!R2F![55/56]"},
  };
  for (const auto& r : rows) {
    ASSERT_EQ(read_text(r.text), 0) << r.text << "\n" << last_messages;
    char name[RULE_NAME_SIZE], abbrev[RULE_NAME_SIZE];
    format_rule_name(name, sizeof name);
    format_rule_abbrev(abbrev, sizeof abbrev);
    EXPECT_STREQ(name, r.name) << r.text;
    if (r.abbrev) {
      EXPECT_STREQ(abbrev, r.abbrev) << r.text;
    }
  }
}

// One move or retraction record as a position holds it.
struct move_row {
  int pc, from, to;
  bool hi_moved;
  std::uint8_t flags;
  const char* text;
  // The defaults stand for a plain move: 0xff for no captured piece and NOP for a square that
  // plays no part.
  int cap = 0xff, reborn = NOP, sq2 = NOP, extra = 0, imitator = NOP;
  std::uint64_t cond = 0;
  move_suffix_fn suffix = nullptr;
  std::uint32_t kind = RK_HELP;
  int depth = 1;
};

// File first, then rank, as in the printed text: sq(5, 1) is 51.
int sq(int file, int rank) { return make_square(file, rank); }

// Besides returning the phase it sets cond_bits, rule_kind and the suffix hook, which the
// formatters consult. Format each phase before building the next, or it is printed under the wrong
// row's conditions.
phase position_of(const move_row& r) {
  phase p = root_template;
  p.mv = no_move_template;
  p.mv.pc = p.mv.kind = static_cast<std::uint8_t>(r.pc);
  p.mv.from = static_cast<std::uint8_t>(r.from);
  p.mv.to = static_cast<std::uint8_t>(r.to);
  p.mv.sq2 = static_cast<std::uint8_t>(r.sq2);
  p.mv.reborn = static_cast<std::uint8_t>(r.reborn);
  p.mv.cap = static_cast<std::uint8_t>(r.cap);
  p.mv.flags = r.flags;
  p.mv.extra = static_cast<std::uint8_t>(r.extra);
  p.flags = r.hi_moved ? PF_HI_MOVED : 0;
  p.imitator = static_cast<std::uint8_t>(r.imitator);
  p.depth = static_cast<std::uint16_t>(r.depth);
  cond_bits = r.cond;
  rule_kind = r.kind;
  // Assigned even when null, so that a row without a suffix does not inherit the one before it.
  slot.format_move_suffix = r.suffix;
  return p;
}

class MoveNotation : public Notation {
 protected:
  void SetUp() override {
    // Saved before the read and before position_of replaces the suffix hook; TearDown puts it back
    // first and then lets the base class reset the problem.
    saved_slots = slot;
    // Every standard kind in play.
    ASSERT_EQ(read_text("協力詰 59王 +飛角金銀桂香歩, 51玉 +0 #3"), 0);
  }
  void TearDown() override {
    slot = saved_slots;
    Notation::TearDown();
  }
  rule_hooks saved_slots;
};

// A move reads destination, piece, what happened, then "<" and the origin: 28 to 24 with
// MV_PROMOTE gives 24飛成<28. A drop has no origin and ends in 打. For the series rows, SetUp's
// problem has length 3, so depth 3 is the last ply and may print 同, while depth 2 prints the
// square.
TEST_F(MoveNotation, MovesOfTheSolution) {
  const move_row rows[] = {
      {PC_GI, NOP, sq(5, 5), true, 0, "55銀打"},
      {PC_HI, sq(2, 8), sq(2, 4), true, MV_PROMOTE, "24飛成<28"},
      // 生: a promotable man starting or ending in its side's zone without promoting.
      {PC_GI, sq(3, 4), sq(2, 3), true, 0, "23銀生<34"},
      {PC_GI, sq(2, 3), sq(3, 4), true, 0, "34銀生<23"},
      {PC_GI, sq(5, 7), sq(4, 6), true, 0, "46銀<57"},
      {PC_GI, sq(7, 6), sq(8, 7), false, 0, "87銀生<76"},
      {PC_GI, sq(7, 4), sq(8, 3), false, 0, "83銀<74"},
      {PC_KI, sq(3, 4), sq(2, 3), true, 0, "23金<34"},
      // Kings by their owner's face.
      {PC_OU, sq(5, 1), sq(5, 2), false, 0, "52玉<51"},
      {PC_OU, sq(5, 9), sq(5, 8), true, 0, "58王<59"},
      {PC_OU, sq(5, 9), sq(5, 9), true, 0, "59王居"},
      {PC_GI, sq(3, 4), sq(2, 3), true, MV_RECAPTURE, "同銀生<34"},
      {PC_GI, sq(5, 7), sq(4, 6), true, MV_RECOLOUR, "46銀転<57"},
      {PC_GI, sq(5, 7), sq(4, 6), true, 0, "46銀<57[I55]", 0xff, NOP, NOP, 0, sq(5, 5)},
      {PC_GI, sq(5, 7), sq(4, 6), true, 0, "35-46銀<57", 0xff, NOP, sq(3, 5)},
      // Series: 同 only at the last ply, never in a series directmate.
      {PC_GI, sq(5, 7), sq(4, 6), true, MV_RECAPTURE, "46銀<57", 0xff, NOP, NOP, 0, NOP, 0, nullptr,
       RK_SER_HELP, 2},
      {PC_GI, sq(5, 7), sq(4, 6), true, MV_RECAPTURE, "同銀<57", 0xff, NOP, NOP, 0, NOP, 0, nullptr,
       RK_SER_HELP, 3},
      {PC_GI, sq(5, 7), sq(4, 6), true, MV_RECAPTURE, "46銀<57", 0xff, NOP, NOP, 0, NOP, 0, nullptr, RK_SER,
       3},
      // The suffixes of the capture conditions.
      {PC_GI, sq(3, 4), sq(2, 3), true, MV_EXCHANGE, "23銀/34銀", 0xff, NOP, NOP, 0, NOP, COND_MS,
       format_move_suffix_default},
      {PC_OU, sq(5, 9), sq(5, 1), true, MV_EXCHANGE, "51王/59玉", 0xff, NOP, NOP, 0, NOP, COND_MS,
       format_move_suffix_default},
      {PC_HI, sq(2, 8), sq(2, 4), true, MV_REBIRTH, "24飛<28/89飛", PC_RY, sq(8, 9), NOP, 0, NOP, COND_CR,
       format_move_suffix_circe},
      {PC_HI, sq(2, 8), sq(2, 4), true, MV_REBIRTH | MV_PROMOTE, "24飛成<28/29龍", PC_KI, sq(2, 9), NOP, 0, NOP,
       COND_AC, format_move_suffix_anticirce},
      {PC_OU, sq(5, 1), sq(5, 2), false, MV_REBIRTH, "52玉<51/51玉", PC_KI, sq(5, 1), NOP, 0, NOP, COND_AC,
       format_move_suffix_anticirce},
      {PC_HI, sq(2, 8), sq(2, 4), true, MV_REBIRTH, "24飛<28/28龍", PC_RY, sq(2, 8), NOP, 0, NOP, COND_PWC,
       format_move_suffix_pwc},
      {PC_HI, sq(2, 8), sq(2, 4), true, 0, "24飛<28", PC_KI, NOP, NOP, 0, NOP, COND_PWC, format_move_suffix_pwc},
  };
  for (const auto& r : rows) {
    const phase p = position_of(r);
    // The Imitator mark needs an Imitator in play.
    const std::uint8_t saved_imitator = role_pc.imitator_pc;
    if (r.imitator != NOP) role_pc.imitator_pc = PC_C1;
    char text[MOVE_TEXT_SIZE];
    const int n = format_move(&p, text);
    // Put back before the checks, so the next row starts without an Imitator unless it asks for
    // one.
    role_pc.imitator_pc = saved_imitator;
    EXPECT_STREQ(text, r.text);
    // The return value counts bytes, not characters, so kanji count for more than one.
    EXPECT_EQ(n, static_cast<int>(std::strlen(r.text))) << r.text;
  }
}

// Two outcomes are kept apart: the untouched template is no move and gives 0 with an empty text,
// while impossible data gives -1 and a fixed message.
TEST_F(MoveNotation, EmptyAndCorruptMoves) {
  char text[MOVE_TEXT_SIZE];
  phase p = root_template;
  p.mv = no_move_template;
  EXPECT_EQ(format_move(&p, text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(format_retraction(&p, text), 0);
  // Each row spoils one field of an otherwise good move: destination 85, origin 90, piece 0 or 49,
  // a fairy piece that SetUp's problem never defined, a second square of 90, and an Imitator
  // square of 90.
  const move_row bad[] = {
      {PC_GI, sq(5, 7), 85, true, 0, ""},           {PC_GI, 90, sq(4, 6), true, 0, ""},
      {0, sq(5, 7), sq(4, 6), true, 0, ""},         {49, sq(5, 7), sq(4, 6), true, 0, ""},
      {PC_F1, sq(5, 7), sq(4, 6), true, 0, ""},     {PC_GI, sq(5, 7), sq(4, 6), true, 0, "", 0xff, NOP, 90},
      {PC_GI, sq(5, 7), sq(4, 6), true, 0, "", 0xff, NOP, NOP, 0, 90},
  };
  for (const auto& r : bad) {
    const phase q = position_of(r);
    EXPECT_EQ(format_move(&q, text), -1) << r.pc << " " << r.from << " " << r.to;
    EXPECT_STREQ(text, "★手順データ異常発生...");
    EXPECT_EQ(format_retraction(&q, text), -1);
  }
}

TEST_F(MoveNotation, ChameleonMoves) {
  // Silver as a chameleon form that turns into a knight, gold as the chameleon in hand.
  PIECE(PC_GI).attr |= static_cast<std::int32_t>(B_PA_CHAMELEON);
  // Gives the two forms of the text: a drop shows the piece in hand before the form it takes, 金>銀,
  // and a board move shows the form it turns into, taken from extra, as 銀>桂.
  PIECE(PC_GI).chameleon_next = PC_KE;
  role_pc.chameleon_pc = PC_KI;
  const move_row rows[] = {
      {PC_GI, NOP, sq(5, 5), true, 0, "55金>銀打"},
      {PC_GI, sq(5, 7), sq(4, 6), true, 0, "46銀>桂<57", 0xff, NOP, NOP, PC_KE},
  };
  for (const auto& r : rows) {
    const phase p = position_of(r);
    char text[MOVE_TEXT_SIZE];
    format_move(&p, text);
    EXPECT_STREQ(text, r.text);
  }
  PIECE(PC_GI).chameleon_next = 0;
  role_pc.chameleon_pc = 0xff;
}

// The order is the reverse of a forward move: the origin comes first and "<" precedes the square
// left, so 28 to 24 with a captured gold reads 28飛<24(+金). King faces are swapped too: hi_moved
// prints 玉 here, where a forward move prints 王. With a rebirth the condition decides the tail, /金
// under COND_PWC but (+金)<29飛 under COND_AC.
TEST_F(MoveNotation, RetractionsOfARetroSearch) {
  const move_row rows[] = {
      {PC_FU, NOP, sq(5, 5), false, 0, "歩持<55"},
      {PC_HI, sq(2, 8), sq(2, 4), false, 0, "28飛<24(+金)", PC_KI},
      {PC_HI, sq(2, 8), sq(2, 4), false, MV_PROMOTE, "28飛生<24"},
      {PC_OU, sq(5, 1), sq(5, 2), true, 0, "51玉<52"},
      {PC_OU, sq(5, 9), sq(5, 8), false, 0, "59王<58"},
      {PC_HI, sq(2, 8), sq(2, 4), false, MV_REBIRTH, "28飛<24/金", PC_KI, NOP, NOP, 0, NOP, COND_PWC},
      {PC_HI, sq(2, 8), sq(2, 4), false, MV_REBIRTH, "28飛<24(+金)<29飛", PC_KI, sq(2, 9), NOP, 0, NOP, COND_AC},
  };
  for (const auto& r : rows) {
    const phase p = position_of(r);
    char text[MOVE_TEXT_SIZE];
    const int n = format_retraction(&p, text);
    EXPECT_STREQ(text, r.text);
    EXPECT_EQ(n, static_cast<int>(std::strlen(r.text))) << r.text;
  }
}

}  // namespace
}  // namespace tovu
