/*
 * Sets up the per-code piece records, their movement-table rows, the hand list and the board
 * texts. alloc_piece_tables must run first, since the register and install functions write through
 * PIECE, which needs a record. Registration fills a record from its catalogue row together with
 * the display row, the cell texts and the root hand, while installation rewrites only the record,
 * piece_box and the hand list. Every function works on the same global arrays, indexed by piece
 * code, and the code lists end in 0xff.
 */
#include "core/position.h"
#include "pieces/piece.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pieces/move_table.h"

namespace tovu {

std::int32_t handler_nop(phase*, int, int) { return 0; }
void handler_nop(node*, phase*, move*) {}
std::int32_t hook_return0(phase*, int, int) { return 0; }
int hook_return0(phase*, move*) { return 0; }
int hook_return1(phase*, move*) { return 1; }

piece* piece_records[PIECE_CODES];

// Codes that get a record. 0 and 31 are here but not in used_pcs, so they have a record and no
// movement-table rows.
const std::uint8_t all_pcs[41] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                  14, 15, 16, 17, 18, 19, 20, 21, 29, 30, 31, 33, 34, 35,
                                  36, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 0xff};
const std::uint8_t used_pcs[39] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                   14, 15, 16, 17, 18, 19, 20, 21, 29, 30, 33, 34, 35,
                                   36, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 0xff};
const std::uint8_t hand_order[17] = {7, 6, 5, 4, 3, 2, 1, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xff};
std::uint8_t hand_pcs[HAND_CODES];

std::uint8_t** hi_leap_tbl[PIECE_CODES];
std::uint8_t** yo_leap_tbl[PIECE_CODES];
std::uint8_t** hi_attack_tbl[PIECE_CODES];
std::uint8_t** yo_attack_tbl[PIECE_CODES];
std::uint8_t*** hi_ride_tbl[PIECE_CODES];
std::uint8_t*** yo_ride_tbl[PIECE_CODES];
std::uint8_t*** hi_aux_tbl[PIECE_CODES];
std::uint8_t*** yo_aux_tbl[PIECE_CODES];
std::uint8_t* hi_dead_tbl[PIECE_CODES];
std::uint8_t* yo_dead_tbl[PIECE_CODES];

// Indexed by a code with its owner bits, 0x80, 0x40 or both; the entries point into fp_display
// rows and own no text.
const char* piece_cell[256];
const char* king_alt_name;
std::uint8_t piece_box[HAND_CODES];
role_codes role_pc = {0xff, 0xff, 0xff, 0xff, 0xff};
std::uint32_t move_types_used;

// The position found here is also the row number j that alloc_piece_tables gives the code; code
// 29, for example, sits at 21.
int used_pcs_index(int pc) {
  for (int j = 0; used_pcs[j] != 0xff; ++j) {
    if (used_pcs[j] == pc) return j;
  }
  return -1;
}

bool in_used_pcs(int pc) { return used_pcs_index(pc) >= 0; }

void clear_piece_record(int pc) {
  piece* p = piece_records[pc];
  if (!p) return;
  *p = piece{};
  // Zeroing has just made every handler slot null, so the empty handlers must follow at once.
  set_empty_handlers(*p);
}

// Fills every slot, so none is left null. The test slots answer 1 and the other slots with a
// result answer 0. Raising movement_generation tells derived data that the handlers changed.
void set_empty_handlers(piece& p) {
  ++movement_generation;
  p.hi_effect_leap = p.hi_effect_ride = p.yo_effect_leap = p.yo_effect_ride = handler_nop;
  p.hi_check_leap = p.hi_check_ride = p.yo_check_leap = p.yo_check_ride = hook_return0;
  p.hi_movable_leap = p.hi_movable_ride = p.yo_movable_leap = p.yo_movable_ride = hook_return0;
  p.hi_make_leap = p.hi_make_ride = p.yo_make_leap = p.yo_make_ride = hook_return0;
  p.hi_gen_leap = p.hi_gen_ride = p.yo_gen_leap = p.yo_gen_ride = handler_nop;
  p.hi_retract_leap = p.hi_retract_ride = p.yo_retract_leap = p.yo_retract_ride = handler_nop;
  p.hi_test_leap = p.hi_test_ride = p.yo_test_leap = p.yo_test_ride = hook_return1;
}

void alloc_piece_tables() {
  int records = 0;
  while (all_pcs[records] != 0xff) ++records;
  auto* block = static_cast<piece*>(pool_calloc(records, sizeof(piece), "実効駒情報配列領域"));
  std::memset(piece_records, 0, sizeof piece_records);
  for (int i = 0; i < records; ++i) {
    // The pointer must be set before the clear, which ignores a code without a record.
    piece_records[all_pcs[i]] = &block[i];
    clear_piece_record(all_pcs[i]);
  }
  int m = 0;
  while (used_pcs[m] != 0xff) ++m;
  // One block holds four groups of m rows with 82 entries each: hi leap, yo leap, hi attack, yo
  // attack. With m = 38, the yo leap row of code 1 (j = 0) starts at 82 * 38 = 3116. The second
  // block is divided the same way for ride and aux.
  auto* first = static_cast<std::uint8_t**>(pool_calloc(4 * m * 82, sizeof(std::uint8_t*), "跳び移動先配列領域"));
  auto* second =
      static_cast<std::uint8_t***>(pool_calloc(4 * m * 82, sizeof(std::uint8_t**), "走り移動先ベクトル配列領域"));
  // Codes outside used_pcs keep these nulls, and move_piece_record relies on them to see that a
  // code has no rows.
  for (int pc = 0; pc < PIECE_CODES; ++pc) {
    hi_leap_tbl[pc] = yo_leap_tbl[pc] = hi_attack_tbl[pc] = yo_attack_tbl[pc] = nullptr;
    hi_ride_tbl[pc] = yo_ride_tbl[pc] = hi_aux_tbl[pc] = yo_aux_tbl[pc] = nullptr;
    hi_dead_tbl[pc] = yo_dead_tbl[pc] = nullptr;
  }
  for (int j = 0; j < m; ++j) {
    int pc = used_pcs[j];
    hi_leap_tbl[pc] = first + 82 * j;
    yo_leap_tbl[pc] = first + 82 * (m + j);
    hi_attack_tbl[pc] = first + 82 * (2 * m + j);
    yo_attack_tbl[pc] = first + 82 * (3 * m + j);
    hi_ride_tbl[pc] = second + 82 * j;
    yo_ride_tbl[pc] = second + 82 * (m + j);
    hi_aux_tbl[pc] = second + 82 * (2 * m + j);
    yo_aux_tbl[pc] = second + 82 * (3 * m + j);
  }
}

// Needs a list already filled with 0xff, because a new code goes into the first 0xff. The loop
// stops one short of the end, so the last slot stays a terminator; a code that finds no room is
// dropped silently.
void hand_pcs_append(int pc) {
  for (int i = 0; i < HAND_CODES - 1; ++i) {
    if (hand_pcs[i] == pc) return;  // listed once
    if (hand_pcs[i] == 0xff) {
      hand_pcs[i] = static_cast<std::uint8_t>(pc);
      return;
    }
  }
}

void hand_pcs_remove(int pc) {
  for (int i = 0; i < HAND_CODES && hand_pcs[i] != 0xff; ++i) {
    if (hand_pcs[i] != pc) continue;
    // Closes the gap and keeps the order: 7, 6, 5, 0xff without 6 becomes 7, 5, 0xff. A code that
    // is not listed changes nothing.
    for (int j = i; j < HAND_CODES - 1; ++j) hand_pcs[j] = hand_pcs[j + 1];
    hand_pcs[HAND_CODES - 1] = 0xff;
    return;
  }
}

void register_standard_piece(int id, int pc) {
  const fp_type& r = fp_table[id];
  piece& p = PIECE(pc);
  p.fp_id = static_cast<std::int16_t>(id);
  p.name = pool_strdup(r.name, "実効駒情報配列領域");
  // Only an unpromoted hand piece is counted; its full number goes into the yo hand of the root
  // template.
  if ((r.attr & B_PA_HAND) && !(r.attr & B_PA_PROMOTED)) {
    piece_box[pc] = static_cast<std::uint8_t>(r.count);
    root_template.yo_hand[pc] = r.count;
    hand_pcs_append(pc);
  }
  p.attr = static_cast<std::int32_t>(r.attr | B_PA_DEFINED);
  p.move_type = r.move_type;
  bool royal = (r.attr & B_PA_ROYAL) != 0;
  fp_display_row& d = fp_display[id];
  std::memset(&d, 0, sizeof d);
  std::snprintf(d.face, sizeof d.face, "%s", r.names[0]);
  // The first character carries the owner: a space for hi and v for yo, or _ and ~ when the piece
  // is royal. Only FP_OU shows a different face for yo, names[2].
  std::snprintf(d.hi_cell, sizeof d.hi_cell, "%s%s", royal ? "_" : " ", r.names[0]);
  const char* yo_face = id == FP_OU ? r.names[2] : r.names[0];
  std::snprintf(d.yo_cell, sizeof d.yo_cell, "%s%s", royal ? "~" : "v", yo_face);
  if (id == FP_OU) king_alt_name = r.names[2];
  set_piece_cells(pc, id);
}

void set_piece_cells(int pc, int id) {
  const fp_display_row& d = fp_display[id];
  std::uint32_t a = fp_table[id].attr;
  // Clears the owner variants first, so that a code changing kind keeps no text from its former
  // one. A neutral piece then gets only the 0xc0 variant, a square or imitator none, and the
  // others 0x80 and 0x40.
  piece_cell[0x80 | pc] = piece_cell[0x40 | pc] = piece_cell[0xc0 | pc] = nullptr;
  if (a & B_PA_NEUTRAL) {
    piece_cell[pc] = d.face;
    piece_cell[0xc0 | pc] = d.neutral_cell;
    return;
  }
  if ((a & B_PA_SQUARE) || (a & B_PA_IMITATOR)) {
    piece_cell[pc] = d.hi_cell;
    return;
  }
  piece_cell[pc] = d.face;
  piece_cell[0x80 | pc] = d.hi_cell;
  piece_cell[0x40 | pc] = d.yo_cell;
}

void register_standard_pieces() {
  // Each pair is a catalogue row and its code. Rows 15 to 18 go to codes 0, 29, 30 and 31, which
  // install_standard_pieces leaves out.
  static const int pairs[][2] = {{1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},
                                 {7, 7},   {8, 17},  {9, 33},  {10, 34}, {11, 35}, {12, 36},
                                 {13, 38}, {14, 39}, {15, 0},  {16, 29}, {17, 30}, {18, 31}};
  for (const auto& pr : pairs) register_standard_piece(pr[0], pr[1]);
}

// Leaves the display texts and the root hand as they are. The name points straight at the
// catalogue row's text, without a copy.
void install_standard_piece(int id, int pc) {
  const fp_type& r = fp_table[id];
  piece& p = PIECE(pc);
  p.name = r.name;
  p.attr = static_cast<std::int32_t>(r.attr | B_PA_DEFINED);
  p.move_type = r.move_type;
  p.fp_id = static_cast<std::int16_t>(id);
  // piece_box has only HAND_CODES entries, so higher codes must not reach it.
  if (pc < HAND_CODES && (r.attr & B_PA_HAND)) piece_box[pc] = static_cast<std::uint8_t>(r.count);
  if ((r.attr & B_PA_HAND) && !(r.attr & B_PA_PROMOTED)) hand_pcs_append(pc);
}

void install_standard_pieces() {
  static const int pairs[][2] = {{1, 1}, {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},
                                 {8, 17}, {9, 33}, {10, 34}, {11, 35}, {12, 36}, {13, 38}, {14, 39}};
  for (const auto& pr : pairs) install_standard_piece(pr[0], pr[1]);
}

void reset_standard_pieces() {
  // The fill must come before the install, since hand_pcs_append can add only where it finds 0xff.
  // The list then follows the order of the install pairs.
  std::memset(hand_pcs, 0xff, sizeof hand_pcs);
  install_standard_pieces();
}

// Several codes can share a move type bit, so one code's bits cannot simply be taken out when it
// goes; the mask is rebuilt from zero instead. Codes outside the three slot ranges, such as the
// standard pieces, do not count.
void recompute_move_types_used() {
  move_types_used = 0;
  for (int pc = 8; pc < PIECE_CODES; ++pc) {
    bool slot = (pc >= PC_F1 && pc <= PC_F9) || (pc >= PC_C1 && pc <= PC_C4) || (pc >= PC_P1 && pc <= PC_P9);
    if (!slot || !piece_records[pc]) continue;
    if (PIECE(pc).attr & static_cast<std::int32_t>(B_PA_DEFINED)) move_types_used |= PIECE(pc).move_type;
  }
}

}  // namespace tovu
