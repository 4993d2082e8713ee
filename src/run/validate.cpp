/*
 * Checks a problem that has been read and fits the shared rule state to it before a search.
 * validate_read_problem drops unused piece types, counts royal men, refuses piece and condition
 * combinations that are not served, then trims the hints, takes the piece census and sets the
 * first length. validate_problem_position judges the men on their squares, and
 * validate_start_position the checks in the diagram; the latter relies on the royal counts and
 * decl_length being set already. Refusals show a message and return -1. Besides judging, the code
 * changes cond_bits, hints, the hands and the piece attributes.
 */
#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "pieces/piece_census.h"
#include "run/arrange.h"
#include "run/validate.h"

#include "moves/rule_hooks.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "pieces/piece_adjust.h"

namespace tovu {


namespace {

// The largest value of a 16-bit census cell, at which census_add stops.
constexpr std::uint16_t CENSUS_MAX = 0xffff;

// The movements the Imitator has no path for: the Mao, the RoseLion and the hoppers other
// than the Grasshopper and the bent hoppers.
constexpr std::uint32_t IMITATOR_UNSERVED_MOVES =
    MT_MAO | MT_ROSE_LION | (MT_HOP_KINDS & ~MT_GRASSHOPPER) | MT_EQUIHOPPERS;
// Pins the composed mask, so that a change to one of the movement bits fails the build instead of
// silently changing what the Imitator refuses.
static_assert(IMITATOR_UNSERVED_MOVES == (0x43f0c00 | MT_ROSE_LION));

// Demands every bit of `bits`, not just one of them; the callers combine several attributes in one
// call.
bool has_all(int pc, std::uint32_t bits) { return (attr_of(pc) & bits) == bits; }
bool is_defined(int pc) { return has_all(pc, B_PA_DEFINED); }
bool is_real_piece(int pc) { return has_all(pc, B_PA_DEFINED | B_PA_PIECE); }

// A role code that is still in play.
bool role_in_play(std::uint8_t pc) { return pc != 0xff && is_defined(pc); }

// Adds without wrapping; the census saturates at its largest value.
void census_add(std::uint16_t& total, long value) {
  // Zero and negative values are ignored, so a negative hand count never lowers a total.
  if (value <= 0) return;
  long sum = static_cast<long>(total) + value;
  total = static_cast<std::uint16_t>(sum > CENSUS_MAX ? CENSUS_MAX : sum);
}

// The record itself stays; only its defined bit goes, which makes is_defined fail from then on.
// move_types_used is not updated here, so callers recompute it after their removals.
void take_out_of_play(int pc) {
  piece_records[pc]->attr &= ~static_cast<std::int32_t>(B_PA_DEFINED);
  if (pc < HAND_CODES) hand_pcs_remove(pc);
}

// The fairy slots F1..F9 and P1..P9 in play.
template <typename Fn>
void for_each_slot(Fn fn) {
  // The codes between F9 and P1 are no fairy slots and are skipped.
  for (int pc = PC_F1; pc <= PC_P9; ++pc) {
    if (pc > PC_F9 && pc < PC_P1) continue;
    if (is_defined(pc)) fn(pc, *piece_records[pc]);
  }
}

// The base type of a man for the file rules.
int base_type(int pc) {
  // Types with the same positive `base` count as one for the file rules. The id is range-checked
  // before it indexes fp_table, and is itself the answer when there is no base.
  int id = piece_records[pc]->fp_id;
  if (id > 0 && id < FP_ROWS && fp_table[id].base > 0) return fp_table[id].base;
  return id;
}

// -1 when `limit` men with `bit`, of one side and one base type, share a file.
int check_file_rule(const phase* position, std::uint32_t bit, int limit) {
  // Squares are numbered file by file, nine to a file. For each man with the attribute, its whole
  // file is counted again, the man itself included, so a limit of 2 is reached by one companion.
  for (int file = 0; file < 9; ++file) {
    for (int r = 0; r < 9; ++r) {
      std::uint8_t b = position->board[file * 9 + r];
      int pc = b & B_PC_MASK;
      if (!(b & B_OWNER_MASK) || !has_all(pc, B_PA_PIECE | bit)) continue;
      // A man that carries both owner bits is counted for each side in turn and can break the rule
      // for either.
      for (std::uint8_t side : {B_HI, B_YO}) {
        if (!(b & side)) continue;
        int count = 0;
        for (int r2 = 0; r2 < 9; ++r2) {
          std::uint8_t b2 = position->board[file * 9 + r2];
          int pc2 = b2 & B_PC_MASK;
          if ((b2 & side) && has_all(pc2, B_PA_PIECE | bit) && base_type(pc2) == base_type(pc)) ++count;
        }
        if (count >= limit) return -1;
      }
    }
  }
  return 0;
}

// Returns -1 so that a caller can show the message and fail in a single statement.
int refuse(const char* message) {
  show_input_error(message, nullptr);
  return -1;
}

// The stipulation and condition part of the piece and condition combinations.
const char* check_piece_combinations() {
  // The first conflict found supplies the message; null means there is none. `c` is a snapshot, so
  // the bit added to cond_bits for the Imitator does not influence the later tests.
  const std::uint64_t c = cond_bits;
  const bool dfpn = (rule_kind & RK_DFPN_KINDS) != 0;
  const std::uint32_t mt = move_types_used;
  bool lion_slot = false, rifle_slot = false, circe_slot = false;
  // One pass over the slots gathers three separate facts, each used with its own group of
  // conditions below.
  for_each_slot([&](int pc, const piece& p) {
    if (p.move_type & MT_LION) lion_slot = true;
    if (p.move_type & (MT_LION | MT_LOCUST | MT_MARINE)) rifle_slot = true;
    // Only F slots count here, and those that are both royal and null-leaping are exempt.
    if (pc <= PC_F9 && !has_all(pc, B_PA_ROYAL | B_PA_NULL_LEAP)) circe_slot = true;
  });
  if ((c & (COND_CR | COND_AC)) && circe_slot) return "キルケ、アンチキルケでは、フェアリー駒は未サポート";
  if ((c & COND_LION_UNSERVED) && lion_slot) return "PWC, Andernach系, Isardam系では、獅子跳び駒は未サポート";
  if ((c & COND_TAKE_MAKE_FAMILY) && lion_slot) return "Take&Make系では、獅子跳び駒は未サポート";
  if ((c & COND_RF) && rifle_slot) return "ライフルでは、獅子跳び駒および蝗型の駒は未サポート";
  if (role_in_play(role_pc.orphan_pc)) {
    if (c & COND_ORPHAN_FRIEND_UNSERVED) {
      return "変身系、天竺、キルケ、アンチキルケ、Andernach系、マドラシ系、Isardam系、Messigny系、マキシ、ミニ、"
             "Lortap系、Make&Take系、All-in-Shogi, ライフルでは、Orphanは未サポート";
    }
    if (c & COND_KING_CAPTURE_VERIFIED) return "KOKO、二歩王取無効では、Orphanは未サポート";
    if (mt & 0x47ffc00) return "Orphan：ホッパ系駒同時指定不可";
    if (role_in_play(role_pc.imitator_pc)) return "Orphan：Imitator同時指定不可";
  }
  if (role_in_play(role_pc.friend_pc)) {
    if (c & COND_ORPHAN_FRIEND_UNSERVED) {
      return "変身系、天竺、キルケ、アンチキルケ、Andernach系、マドラシ系、Isardam系、Messigny系、マキシ、ミニ、"
             "Lortap系、Make&Take系、All-in-Shogi, ライフルでは、Friendは未サポート";
    }
    if (c & COND_KING_CAPTURE_VERIFIED) return "KOKO、二歩王取無効では、Friendは未サポート";
    if (mt & 0x47ffc00) return "Friend：ホッパ系駒同時指定不可";
    if (role_in_play(role_pc.imitator_pc)) return "Friend：Imitator同時指定不可";
  }
  if (role_in_play(role_pc.chameleon_pc)) {
    if (dfpn) return "最善系、悪魔系では、カメレオンは未サポート";
    if (c & COND_CHAMELEON_UNSERVED) {
      return "変身系、天竺、キルケ、アンチキルケ、Andernach系、マドラシ系、Isardam系、Messigny系、強欲、禁欲、"
             "マキシ、ミニ、Lortap系、Make&Take系、ライフルでは、カメレオンは未サポート";
    }
  }
  if (role_in_play(role_pc.imitator_pc)) {
    if (mt & IMITATOR_UNSERVED_MOVES) return "Imitator：ホッパ系駒同時指定不可";
    // The one change this check makes: an Imitator in play turns on COND_VERIFY_CHECK for the rest
    // of the run-up.
    cond_bits |= COND_VERIFY_CHECK;
  }
  if (neutral_present) {
    if (dfpn) return "最善系、悪魔系では、中立駒は未サポート";
    if (c & COND_NEUTRAL_UNSERVED) {
      return "変身系、天竺、キルケ、アンチキルケ、Andernach系、マドラシ系、Isardam系、Messigny系、Lortap系では、"
             "中立駒は未サポート";
    }
  }
  return nullptr;
}

// Pairs a movement bit with the message shown when a slot has that bit.
struct retro_refusal {
  std::uint32_t move_type;
  const char* message;
};

// Searched from the top for each slot, so a piece with several of these movements gets the message
// of the earliest row.
constexpr retro_refusal RETRO_REFUSALS[] = {
    {MT_LION, "逆算では、獅子跳び駒は未サポート"},
    {MT_SHAN, "逆算では、跳々駒は未サポート"},
    {MT_MAO, "逆算では、Mao跳び駒は未サポート"},
    {MT_ROSE, "逆算では、回転走り駒は未サポート"},
    {MT_LOCUST, "逆算では、蝗ホップ駒は未サポート"},
    {MT_KANGAROO, "逆算では、ジャンプホップ駒は未サポート"},
    {MT_DOLPHIN, "逆算では、ダブルホップ駒は未サポート"},
    {MT_PAO, "逆算では、Paoジャンプ駒は未サポート"},
    {MT_LION_HOP, "逆算では、ジャンプ駒は未サポート"},
    {MT_ROSE_LION, "逆算では、回転ジャンプ駒は未サポート"},
    {MT_EQUIHOPPERS, "逆算では、等距離ホップ駒は未サポート"},
    {MT_MARINE, "逆算では、Pao型蝗ホップ駒は未サポート"},
};

const char* check_retro_pieces() {
  if (!(rule_kind & RK_RETRO_KINDS)) return nullptr;
  // Only F1 to F9 are compared with the table; the four role pieces are tested separately below.
  for (int pc = PC_F1; pc <= PC_F9; ++pc) {
    if (!is_defined(pc)) continue;
    for (const retro_refusal& r : RETRO_REFUSALS) {
      if (piece_records[pc]->move_type & r.move_type) return r.message;
    }
  }
  if (role_in_play(role_pc.orphan_pc) || role_in_play(role_pc.friend_pc) || role_in_play(role_pc.chameleon_pc) ||
      role_in_play(role_pc.imitator_pc)) {
    return "逆算では、Orphan, Friend, カメレオン、Imitatorは未サポート";
  }
  return nullptr;
}

// Combinations that the rule machinery cannot serve together.
const char* check_unserved_combinations() {
  // Each test needs both sides of a pair to be active, so one condition alone is never refused
  // here.
  const std::uint64_t c = cond_bits;
  const bool copy_ban = (c & (COND_MK | COND_MNC)) != 0;
  // The Patrol scans never report an Isardam violation.
  if ((c & COND_PATROL_FAMILY) && (c & COND_ISARDAM_FAMILY)) return "Patrol系／Isardam系：組合せ未サポート";
  if ((c & COND_TJ) && (c & (COND_MADRASI_FAMILY | COND_ISARDAM_FAMILY))) {
    return "天竺／マドラシ系・Isardam系：組合せ未サポート";
  }
  if ((c & COND_PATROL_FAMILY) && (c & COND_MADRASI_FAMILY)) return "Patrol系／マドラシ系：組合せ未サポート";
  if (copy_ban && (c & (COND_PATROL_FAMILY | COND_MADRASI_FAMILY | COND_ISARDAM_FAMILY | COND_TJ))) {
    return "駒全マネ禁・駒全マネ取禁／Patrol・マドラシ系・Isardam系・天竺：組合せ未サポート";
  }
  if (copy_ban && role_in_play(role_pc.orphan_pc)) return "駒全マネ禁・駒全マネ取禁：Orphan未サポート";
  if (copy_ban && role_in_play(role_pc.friend_pc)) return "駒全マネ禁・駒全マネ取禁：Friend未サポート";
  // The transformation scans carry only the 駒全マネ禁 skip.
  if ((c & COND_MNC) && (c & COND_XFORM_FAMILY)) return "駒全マネ取禁／変身系・点鏡：組合せ未サポート";
  return nullptr;
}

// Without a lower bound the range starts at 1 or 2, whichever has the parity of its end, so that
// steps of 2 land on it: an end of 7 gives 1, an end of 8 gives 2.
void set_start_length() {
  if (range_hi) {
    decl_length = range_lo ? range_lo : static_cast<std::uint16_t>((range_hi & 1) ? 1 : 2);
  } else {
    decl_length = length;
  }
}

}  // namespace

// Adds to the royal counts instead of setting them, so it must run once after a fresh count; a
// second call would count the same men twice. It picks men that are not royal now but whose
// promoted code is.
void add_promotable_royal_counts(const phase* position) {
  auto promotes_to_royal = [](int pc) {
    std::uint32_t a = attr_of(pc);
    return (a & B_PA_PROMOTABLE) && !(a & B_PA_ROYAL) && (attr_of(pc | PC_PROMOTE) & B_PA_ROYAL);
  };
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    std::uint8_t b = position->board[sq];
    if (!(b & B_OWNER_MASK) || !promotes_to_royal(b & B_PC_MASK)) continue;
    // Two separate tests, so a man with both owner bits raises both counts.
    if (b & B_HI) ++hi_royal_count;
    if (b & B_YO) ++yo_royal_count;
  }
  // The list ends at 0xff. Codes from HAND_KINDS up are passed over before the hands are indexed.
  for (int i = 0; i < HAND_CODES && hand_pcs[i] != 0xff; ++i) {
    int pc = hand_pcs[i];
    if (pc >= HAND_KINDS || !promotes_to_royal(pc)) continue;
    if (position->hi_hand[pc] > 0) hi_royal_count += position->hi_hand[pc];
    if (position->yo_hand[pc] > 0) yo_royal_count += position->yo_hand[pc];
  }
}

int check_nifu(const phase* position) { return check_file_rule(position, B_PA_NIFU, 2); }

int check_sanfu(const phase* position) { return check_file_rule(position, B_PA_SANFU, 3); }

// Succeeds with 0 and returns -1 at the first dead man; only types with B_PA_DEAD_SQ are looked
// at. A missing table means that the man is not dead for that side.
int check_dead_pieces(const phase* position) {
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    std::uint8_t b = position->board[sq];
    int pc = b & B_PC_MASK;
    if (!(b & B_OWNER_MASK) || !has_all(pc, B_PA_DEAD_SQ)) continue;
    // A neutral man is dead only where neither side's movement takes it anywhere.
    bool hi_dead = !(b & B_HI) || (hi_dead_tbl[pc] && hi_dead_tbl[pc][sq] == 0);
    bool yo_dead = !(b & B_YO) || (yo_dead_tbl[pc] && yo_dead_tbl[pc][sq] == 0);
    if (hi_dead && yo_dead) return -1;
  }
  return 0;
}

// Clears the three censuses first, so it can be repeated. Order matters: the board comes first,
// then the Chameleon's forms are merged, and the hands are added last.
void count_pieces_by_kind(phase* position) {
  std::memset(pc_census, 0, sizeof pc_census);
  std::memset(hi_census, 0, sizeof hi_census);
  std::memset(yo_census, 0, sizeof yo_census);
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    std::uint8_t b = position->board[sq];
    int kind = b & 0x1f;
    if (kind >= HAND_CODES || !is_real_piece(kind)) continue;
    census_add(pc_census[kind], 1);
    // Only a man owned by B_HI alone goes to hi_census; one with both owner bits goes to
    // yo_census.
    census_add((b & B_OWNER_MASK) == B_HI ? hi_census[kind] : yo_census[kind], 1);
  }
  std::uint8_t im = role_pc.imitator_pc;
  // The Imitator in play is added by hand, once to the total and once to yo_census.
  if (role_in_play(im) && im < HAND_CODES) {
    census_add(pc_census[im], 1);
    census_add(yo_census[im], 1);
  }
  std::uint8_t ch = role_pc.chameleon_pc;
  if (role_in_play(ch) && ch < HAND_CODES) {
    // The other forms are merged into the code in play and then zeroed so that they are not
    // counted twice. If that code is PC_C1 and the forms hold 1, 2, 0 and 1, it ends with 4 and
    // the rest with 0.
    for (int form = PC_C1; form <= PC_C4; ++form) {
      if (form == ch) continue;
      for (std::uint16_t* census : {pc_census, hi_census, yo_census}) {
        census_add(census[ch], census[form]);
        census[form] = 0;
      }
    }
  }
  for (int pc = PC_FU; pc <= PC_C4; ++pc) {
    if (!is_real_piece(pc)) continue;
    if (has_all(pc, B_PA_HAND)) {
      census_add(pc_census[pc], position->hi_hand[pc]);
      census_add(pc_census[pc], position->yo_hand[pc]);
      census_add(hi_census[pc], position->hi_hand[pc]);
      census_add(yo_census[pc], position->yo_hand[pc]);
      // The template's yo_hand receives every man of the kind, from the board and both hands. The
      // census is 16-bit unsigned and the hand signed, so a total of 40000 is stored as 32767.
      root_template.yo_hand[pc] = static_cast<std::int16_t>(pc_census[pc] > INT16_MAX ? INT16_MAX : pc_census[pc]);
    } else {
      // A kind that cannot be held is in no hand, the template's included.
      position->yo_hand[pc] = 0;
      root_template.yo_hand[pc] = 0;
    }
  }
}

int validate_read_problem() {
  // The Imitator type leaves play when no Imitator was placed.
  std::uint8_t im = role_pc.imitator_pc;
  // The type is dropped before the later checks, which would otherwise refuse hoppers because of
  // an Imitator that is not there.
  if (im != 0xff && problem.imitator == NOP) {
    if (is_defined(im)) take_out_of_play(im);
    role_pc.imitator_pc = 0xff;
    recompute_move_types_used();
  }
  if ((rule_kind & RK_HELP_REP_KINDS) && (length & 1)) return refuse("協力千日手奇数手数");

  count_royal_pieces_with_hands(&problem);
  // A defender without a royal man is accepted in three cases: a stalemate or repetition kind with
  // COND_NMO or COND_MNO, a help kind with COND_RP, or a help-self kind of length 1.
  if (yo_royal_count == 0) {
    bool no_check = (cond_bits & (COND_NMO | COND_MNO)) != 0;
    bool allowed = (no_check && (rule_kind & (RK_HELP_STALE | RK_HELP_SELF_STALE | RK_HELP_REP_KINDS))) ||
                   ((cond_bits & COND_RP) && (rule_kind & (RK_HELP | RK_HELP_STALE))) ||
                   ((rule_kind & (RK_HELP_SELF | RK_HELP_SELF_STALE)) && length == 1);
    if (!allowed) return refuse("受方王属性駒なし");
  }

  for (int i = 0; hand_order[i] != 0xff; ++i) {
    int pc = hand_order[i];
    // Only negative defender hands reach the lines below. They are refused for fp_id 1 to 7 when
    // no defender hand was given; in the other cases they become 0.
    if (!is_defined(pc) || problem.yo_hand[pc] >= 0) continue;
    int id = piece_records[pc]->fp_id;
    if (!yo_hand_given && id >= 1 && id <= 7) return refuse("駒数非標準");
    problem.yo_hand[pc] = 0;
  }
  // Outside the editor, a type with no man on the board or in either hand leaves play, so its
  // movements cannot cause a refusal or slow choices later. The Chameleon and the Imitator are
  // exempt.
  if (run_state != RS_EDITOR) {
    bool removed = false;
    for (int i = 0; hand_order[i] != 0xff; ++i) {
      int pc = hand_order[i];
      if (!is_defined(pc) || pc == role_pc.chameleon_pc || pc == role_pc.imitator_pc) continue;
      if (problem.hi_hand[pc] > 0 || problem.yo_hand[pc] > 0) continue;
      bool on_board = false;
      for (int sq = 0; sq < BOARD_SQUARES && !on_board; ++sq) {
        std::uint8_t b = problem.board[sq];
        on_board = (b & B_OWNER_MASK) && (b & 0x1f) == pc;
      }
      if (on_board) continue;
      take_out_of_play(pc);
      removed = true;
    }
    // One recomputation after all removals is enough, but it must come before
    // check_piece_combinations, which reads move_types_used.
    if (removed) recompute_move_types_used();
  }

  // Done after the test for a missing royal man, so a man that could only promote to a royal one
  // does not satisfy that test. One king and one such man make 2 and set COND_MULTI_ROYAL.
  if (!(cond_bits & COND_MGY)) {
    add_promotable_royal_counts(&problem);
    if (hi_royal_count >= 2 || yo_royal_count >= 2) cond_bits |= COND_MULTI_ROYAL;
  }

  if (const char* msg = check_piece_combinations()) return refuse(msg);
  if (const char* msg = check_retro_pieces()) return refuse(msg);

  if (cond_bits & COND_NMO) {
    if (!(rule_kind & RK_NMO_KINDS)) return refuse("協力（自玉、逆算）系、最善系以外で、非王手可は未サポート");
    if (rule_kind & (RK_DIRECT | RK_SELF)) {
      std::fputs("★最善系の非王手可条件のとき余詰検索がうまく動かないので、★\n"
                 "★とりあえず自動的に余詰検索を除外しています...★\n\n",
                 stderr);
      // The problem is still accepted; only this option is switched on, as the message tells the
      // user.
      opt_nsam = 0xff;
    }
  }
  const bool retro = (rule_kind & RK_RETRO_KINDS) != 0;
  if ((cond_bits & COND_MNO) && (!(rule_kind & RK_MNO_KINDS) || retro)) {
    return refuse("協力（自玉）系、最善系以外で、非王手は未サポート");
  }
  if ((cond_bits & COND_2P) && (!(rule_kind & RK_2P_KINDS) || retro)) {
    return refuse("協力（自玉）系、最善系以外で、煙は未サポート");
  }
  if (const char* msg = check_unserved_combinations()) return refuse(msg);

  // The options are trimmed only now, when cond_bits and the set of pieces in play are settled.
  adjust_options_for_problem();
  count_pieces_by_kind(&problem);
  set_start_length();
  return 0;
}

// Gathers the hints that do not fit the problem in `clear` and removes them together near the end.
// It never turns a hint on, so what the user left off stays off.
void adjust_options_for_problem() {
  const std::uint32_t k = rule_kind;
  std::uint32_t clear = 0;
  if (cond_bits & COND_MOBILITY_HINTS_OFF) clear |= HINT_HMPC | HINT_HMPC2 | HINT_HPC;
  if (!(k & RK_HELP_SELF)) clear |= HINT_HRPA;
  if (!(k & RK_HELP_SELF_STALE)) {
    clear |= HINT_HPPA | HINT_HMPC | HINT_HMPC2 | HINT_YMSPA | HINT_YWCPA;
    // HINT_YCPA survives outside the help-self stalemate kinds only when the kind is exactly this
    // pair of bits, with no other bit set.
    if (k != (RK_YO_SER_RETRO | RK_HELP_STALE)) clear |= HINT_YCPA;
  }
  if (!(k & RK_HELP_REP_KINDS)) clear |= HINT_DSQC;
  if (!(k & RK_SER_OR_RETRO_KINDS)) clear |= HINT_NSMT;
  if (!(k & RK_SER_STALE)) clear |= HINT_HCPA | HINT_YMPC2;
  if (!(k & RK_RETRO_KINDS)) {
    opt_xo = 0;
    opt_xp = 0;
  }
  if (!((cond_bits & COND_HS) && (k & RK_HELP))) clear |= HINT_HHPC;
  if (!(k & RK_HELP)) clear |= HINT_YHPC;
  // The defender's movability is counted only for leap and ride parts of the plain kinds.
  for (int pc = PC_F1; pc <= PC_P9; ++pc) {
    if (pc > PC_F9 && pc < PC_P1) continue;
    const std::uint32_t a = attr_of(pc);
    if (!(a & B_PA_DEFINED) || ((a & B_PA_ROYAL) && (a & B_PA_NULL_LEAP))) continue;
    const std::uint32_t mt = PIECE(pc).move_type;
    // A special leap without a plain MT_LEAP part, or a special ride without a plain MT_RIDE part,
    // is enough in one slot to drop the hint for the whole problem.
    const bool odd_leap = (mt & (MT_LION | MT_SHAN | MT_MAO)) && !(mt & MT_LEAP);
    const bool odd_ride = (mt & (MT_RIDE_KINDS | MT_BENT_HOPPERS | MT_EQUIHOPPERS | MT_CIRCULAR)) && !(mt & MT_RIDE);
    if (odd_leap || odd_ride) clear |= HINT_YMPC2;
  }
  hints &= ~clear;

  // Reset first, so a value from an earlier problem does not remain when one of the conditions
  // below fails.
  imitator_fast = 0;
  if (role_pc.imitator_pc != 0xff && !(k & RK_SER_KINDS) && !(cond_bits & COND_IMITATOR_FAST_UNSERVED) &&
      has_irregular_fairy_piece() == 0) {
    imitator_fast = 0x80000000u;
  }
}

int validate_problem_position() {
  // Comes before the checks, so that they judge the pieces as the conditions leave them.
  apply_condition_piece_rules();
  if (check_dead_pieces(&problem) != 0) return refuse("行き処のない駒");
  if (check_nifu(&problem) != 0) return refuse("二歩");
  if (check_sanfu(&problem) != 0) return refuse("三燕");
  if (cond_bits & (COND_F | COND_SF)) {
    // Holds at most two piece codes, with 0xff marking a free place. The third matching type is
    // refused before it could be written past the end.
    pawn_drop_pc[0] = pawn_drop_pc[1] = 0xff;
    int found = 0;
    for (int pc = PC_FU; pc <= PC_F9; ++pc) {
      if (!has_all(pc, B_PA_DEFINED | B_PA_PIECE | B_PA_HAND | B_PA_NO_DROP_MATE)) continue;
      if (found == 2) return refuse("打歩詰対象駒３種以上");
      pawn_drop_pc[found++] = static_cast<std::uint8_t>(pc);
    }
  }
  return 0;
}

// A retro kind with COND_US puts the attacker first whatever the length; otherwise
// attacker_moves_at decides for ply 0. solve_loop's driver choice uses the same test, so the two
// agree.
bool attacker_moves_first(std::uint32_t kind, int n) {
  return ((kind & RK_RETRO_KINDS) && (cond_bits & COND_US)) || attacker_moves_at(kind, n, 0);
}

int validate_start_position(const phase* root) {
  if (rule_kind & RK_RETRO_KINDS) return 0;
  // With COND_MGY a check that already stands is refused only if that side has exactly one royal
  // man: a count of 2 passes, a count of 1 does not.
  const bool multi = (cond_bits & COND_MGY) != 0;
  // Uses decl_length, the first length to be searched, while `length` may still hold the end of a
  // range.
  if (attacker_moves_first(rule_kind, decl_length)) {
    if ((root->check_state & CS_YO_CHECKED) && !(multi && yo_royal_count != 1)) {
      return refuse("攻方開始：受方玉既王手");
    }
    return 0;
  }
  if ((root->check_state & CS_HI_CHECKED) && !(multi && hi_royal_count != 1)) return refuse("受方開始：攻方王既王手");
  // With the defender to move and not in check, a length of 0 cannot be a finished mate, and
  // repetition kinds need COND_NMO to start this way.
  if (!(root->check_state & CS_YO_CHECKED)) {
    if (length == 0) return refuse("詰手数エラー");
    if ((rule_kind & RK_HELP_REP_KINDS) && !(cond_bits & COND_NMO)) return refuse("受方開始協力千日手：受方玉非王手");
  }
  return 0;
}

// Puts back the state for a new problem: empty censuses, and PC_FU as the only type in
// pawn_drop_pc until validate_problem_position fills it for COND_F or COND_SF.
void reset_validate_state() {
  std::memset(pc_census, 0, sizeof pc_census);
  std::memset(hi_census, 0, sizeof hi_census);
  std::memset(yo_census, 0, sizeof yo_census);
  pawn_drop_pc[0] = PC_FU;
  pawn_drop_pc[1] = 0xff;
}

}  // namespace tovu
