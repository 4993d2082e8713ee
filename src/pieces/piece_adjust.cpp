/*
 * Adjusts piece records once their definitions have been read. It defines the promoted form of
 * fairy slots that still lack one, moves the chameleon forms onto consecutive codes in the order
 * of their cycle, and changes attributes and dead-square maps to suit the condition bits. The
 * first two steps return -1 after an error message, or 0, also when there is nothing to do. All of
 * them write straight into the global records and tables, so the records must exist beforehand.
 */
#include "core/position.h"
#include "pieces/piece_adjust.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/option_words.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "pieces/fairy_slot.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

// Squares are numbered with the rank as sq % 9, so 40 = 4 * 9 + 4 is the middle of the board.
constexpr int CENTRE_SQUARE = 40;
constexpr int FORMS = 4;

// Does not check for a missing record; callers first test a bit from attr_of, which is 0 for such
// a code.
void set_attr(int pc, std::uint32_t attr) { piece_records[pc]->attr = static_cast<std::int32_t>(attr); }

// The defined codes of `used_pcs`.
template <typename Fn>
void for_each_used_piece(Fn fn) {
  for (int j = 0; used_pcs[j] != 0xff; ++j) {
    int pc = used_pcs[j];
    if (attr_of(pc) & B_PA_DEFINED) fn(pc);
  }
}

bool form_in_use(int i) { return chameleon_forms[i].pc != 0xff && chameleon_forms[i].id != 0; }

// The form that form i turns into: the first other form moving as i's to-type, or i
// itself when it turns into its own type; -1 when none.
int next_form(int i) {
  for (int k = 0; k < FORMS; ++k) {
    // The lowest index wins when two forms share a from-type. The other is then never reached, and
    // build_chameleon_cycle reports an error because its step count falls short.
    if (k != i && form_in_use(k) && chameleon_forms[k].from == chameleon_forms[i].to) return k;
  }
  return chameleon_forms[i].from == chameleon_forms[i].to ? i : -1;
}

int cycle_error() {
  std::fprintf(stderr, "%s: カメレオン駒変身順異常...\n", program_name);
  return -1;
}

// Copies all 82 entries, including the NOP entry at 81; a null map stays null.
std::uint8_t* own_dead_map(const std::uint8_t* map) {
  if (!map) return nullptr;
  auto* copy = static_cast<std::uint8_t*>(pool_calloc(82, 1, "行き処のない駒領域"));
  std::memcpy(copy, map, 82);
  return copy;
}

}  // namespace

// Handles each defined slot whose promotion is still pending by writing the matching /EP option
// text and passing it to define_promoted_fairy_piece. Stops at the first failure.
int check_fairy_promotions() {
  for (int d = 1; d <= 9; ++d) {
    int pc = PC_F1 - 1 + d;
    std::uint32_t a = attr_of(pc);
    if (!(a & B_PA_DEFINED) || !(a & B_PA_PROMOTE_PENDING)) continue;
    int r = piece_records[pc]->fp_id;
    // A row with a base takes its promotion from the base row.
    if (r > 0 && r < FP_ROWS && fp_table[r].base >= 0) r = fp_table[r].base;
    int p = (r > 0 && r < FP_ROWS) ? fp_table[r].promoted : -1;
    if (p < 0 || p >= FP_ROWS) {
      std::fprintf(stderr, "%s: /EF%cオプションエラー：成駒未指定...\n", program_name, slot_char(d));
      return -1;
    }
    int pb = fp_table[p].base;
    bool royal = (fp_table[p].attr & B_PA_ROYAL) || (pb >= 0 && pb < FP_ROWS && (fp_table[pb].attr & B_PA_ROYAL));
    const char* neutral = (a & B_PA_NEUTRAL) ? "N" : "";
    const char* code = fp_table[p].names && fp_table[p].names[0] && fp_table[p].names[1] ? fp_table[p].names[1] : "";
    char text[64];
    // For slot character 1, code X and a neutral, non-royal hand piece the text is /EP1=NX@@HN.
    std::snprintf(text, sizeof text, "/EP%c=%s%s@@%s%s%s", slot_char(d), neutral, code, (a & B_PA_HAND) ? "H" : "",
                  royal ? "R" : "", neutral);
    char typed[sizeof text];
    std::memcpy(typed, text, sizeof text);
    const char* saved = e_option_text;
    // Points at a local buffer, so the old pointer must be put back before any return, on failure
    // too. The + 2 skips the leading /E.
    e_option_text = typed + 2;
    int rc = define_promoted_fairy_piece(text + 2, typed + 2, d);
    e_option_text = saved;
    if (rc != 0) return -1;
  }
  return 0;
}

// Both codes need a record and must differ, because the source is cleared at the end. The table
// rows are copied as pointers, so the destination boards themselves are shared and not duplicated.
void move_piece_record(int from, int to) {
  *piece_records[to] = *piece_records[from];
  if (hi_leap_tbl[from] && hi_leap_tbl[to]) {
    for (std::uint8_t*** t : {hi_leap_tbl, yo_leap_tbl, hi_attack_tbl, yo_attack_tbl}) {
      std::memcpy(t[to], t[from], 82 * sizeof(std::uint8_t*));
    }
    for (std::uint8_t**** t : {hi_ride_tbl, yo_ride_tbl, hi_aux_tbl, yo_aux_tbl}) {
      std::memcpy(t[to], t[from], 82 * sizeof(std::uint8_t**));
    }
  }
  // The maps of `from` are rewritten when that code is built again; `to` keeps copies.
  hi_dead_tbl[to] = own_dead_map(hi_dead_tbl[from]);
  yo_dead_tbl[to] = own_dead_map(yo_dead_tbl[from]);
  for (int owner : {0x00, 0x80, 0x40, 0xc0}) {
    piece_cell[owner | to] = piece_cell[owner | from];
    piece_cell[owner | from] = nullptr;
  }
  // Must come after all the copying. It also raises movement_generation, which covers the handlers
  // that arrived at the new code.
  clear_piece_record(from);
  forget_piece_tables(from);
  // Only the source's hand data is dropped; nothing is carried over to the new code.
  if (from < HAND_CODES) {
    hand_pcs_remove(from);
    piece_box[from] = 0;
    root_template.yo_hand[from] = 0;
  }
}

int build_chameleon_cycle() {
  // A nonzero fp_id means the first form code is already taken, so there is nothing to place.
  if (role_pc.chameleon_pc == 0xff || !piece_records[PC_C1] || PIECE(PC_C1).fp_id != 0) return 0;
  int start = -1, used = 0;
  for (int i = 0; i < FORMS; ++i) {
    if (!form_in_use(i)) continue;
    // Forms given by "CX=" already stand on their codes.
    if (chameleon_forms[i].pc >= PC_C1 && chameleon_forms[i].pc <= PC_C4) return 0;
    if (start < 0) start = i;
    ++used;
  }
  if (start < 0) return 0;
  int order[FORMS];
  bool marked[FORMS] = {};
  int steps = 0;
  // Follows the forms from the first one in use until one repeats. Forms A to B, B to C and C to A
  // give the order 0, 1, 2.
  for (int i = start;;) {
    marked[i] = true;
    order[steps++] = i;
    int k = next_form(i);
    if (k < 0) return cycle_error();
    if (marked[k]) {
      // The walk must close at its start after visiting every form in use. A path such as 0, 1, 2,
      // 1 fails the first test, and two separate loops fail the second.
      if (k != start || steps != used) return cycle_error();
      break;
    }
    i = k;
  }
  // Each form turns into the code that the next form of the cycle takes.
  for (int s = 0; s < steps; ++s) {
    // Written before the records move, so that the link travels with the copy. With three forms, s
    // = 0 gives the last form PC_C1 as its successor; a single form points to itself.
    int prev = order[(s + steps - 1) % steps];
    PIECE(chameleon_forms[prev].pc).chameleon_next = static_cast<std::uint8_t>(PC_C1 + s);
  }
  std::string text = "カメレオン ";
  for (int s = 0; s < steps; ++s) {
    chameleon_form& f = chameleon_forms[order[s]];
    int to = PC_C1 + s;
    move_piece_record(f.pc, to);
    f.pc = static_cast<std::uint8_t>(to);
    const char* face = fp_display[PIECE(to).fp_id].face;
    const char* from_face = fp_display[f.from].face;
    text += face;
    // The from-type's face is added only when it differs, as in X{=Y}>.
    if (std::strcmp(face, from_face) != 0) {
      text += "{=";
      text += from_face;
      text += "}";
    }
    text += ">";
  }
  recompute_move_types_used();
  std::snprintf(chameleon_text, sizeof chameleon_text, "%s", text.c_str());
  // Pool memory outlives this call, so the record and the catalogue row can share the one copy.
  char* name = pool_strdup(chameleon_text, "フェアリー駒名称領域");
  piece& hand_form = PIECE(role_pc.chameleon_pc);
  hand_form.name = name;
  if (hand_form.fp_id > 0 && hand_form.fp_id < FP_ROWS) fp_table[hand_form.fp_id].name = name;
  return 0;
}

void apply_condition_piece_rules() {
  // Either bit takes away promotion, but only COND_NP also sets B_PA_NO_PROMOTE.
  if (cond_bits & (COND_NP | COND_ANP)) {
    for (int pc = PC_FU; pc <= PC_C4; ++pc) {
      std::uint32_t a = attr_of(pc);
      if (!(a & B_PA_PROMOTABLE)) continue;
      a &= ~B_PA_PROMOTABLE;
      if (cond_bits & COND_NP) a |= B_PA_NO_PROMOTE;
      set_attr(pc, a);
    }
  }
  if (cond_bits & (COND_TK | COND_NK2 | COND_NK | COND_HM | COND_AN)) {
    const bool mirror = (cond_bits & COND_TK) != 0;
    for_each_used_piece([mirror](int pc) {
      std::uint32_t a = attr_of(pc);
      if (!(a & B_PA_DEAD_SQ)) return;
      // A map entry of 0 marks a dead square. Under COND_TK, a piece dead even at the centre keeps
      // its attribute and has squares 0 to 80 set to 0, apart from the centre, which keeps its
      // value. Other pieces lose the attribute.
      bool dead_at_centre = hi_dead_tbl[pc] && hi_dead_tbl[pc][CENTRE_SQUARE] == 0;
      if (!mirror || !dead_at_centre) {
        set_attr(pc, a & ~B_PA_DEAD_SQ);
        return;
      }
      for (std::uint8_t** maps : {hi_dead_tbl, yo_dead_tbl}) {
        if (!maps[pc]) maps[pc] = static_cast<std::uint8_t*>(pool_calloc(82, 1, "行き処のない駒領域"));
        std::uint8_t centre = maps[pc][CENTRE_SQUARE];
        std::memset(maps[pc], 0, 81);
        maps[pc][CENTRE_SQUARE] = centre;
      }
    });
  }
  if (cond_bits & (COND_TM | COND_AH)) {
    for_each_used_piece([](int pc) {
      // Pieces that lost the attribute in the block above are skipped here.
      if (!(attr_of(pc) & B_PA_DEAD_SQ)) return;
      for (int sq = 0; sq < 81; ++sq) {
        int rank = sq % 9;
        // Leaves a dead mark possible only on rank 0 for hi and rank 8 for yo. Square 17 has rank
        // 8, so its hi entry becomes 0xff while its yo entry stays.
        if (hi_dead_tbl[pc] && rank >= 1) hi_dead_tbl[pc][sq] = 0xff;
        if (yo_dead_tbl[pc] && rank <= 7) yo_dead_tbl[pc][sq] = 0xff;
      }
    });
  }
  if (cond_bits & COND_AF) {
    for_each_used_piece([](int pc) { set_attr(pc, attr_of(pc) & ~B_PA_NO_DROP_MATE); });
  }
}

}  // namespace tovu
