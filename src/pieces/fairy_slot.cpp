/*
 * Carries out the piece options: defines, deletes and writes back the nine F slots, the nine P
 * slots and the four chameleon board forms. A definition takes a snapshot, parses into a record,
 * fills the slot's row in fp_table, then installs that row under its piece code; a refusal after
 * the snapshot restores it. F d has code 7 + d and P d code 39 + d, the same code with bit 0x20.
 * An F slot must exist before its P slot, and the representative chameleon before the board forms.
 * reset_piece_state returns everything to the start-up state.
 */
#include "core/position.h"
#include "pieces/fairy_slot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/option_words.h"
#include "core/run_state.h"
#include "core/text.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"

namespace tovu {

// Entry i is the form CX(i + 1). A pc of 0xff means that no piece code is attached.
chameleon_form chameleon_forms[4] = {{0, 0, 0, 0xff}, {0, 0, 0, 0xff}, {0, 0, 0, 0xff}, {0, 0, 0, 0xff}};
// Number of board forms defined so far; define_chameleons insists on 0 when it starts.
std::int32_t chameleon_count;
char chameleon_text[128];
// When set, it supplies the number that format_ef_option writes after '#'; when null, the row's
// count is used.
int (*fairy_men_count_hook)(int pc) = nullptr;

namespace {

// Indexed by id - FP_F1 like slot_names: nine F slots, then nine P slots.
const char* const slot_faces[18] = {"壱", "弐", "参", "肆", "伍", "陸", "漆", "捌", "玖",
                                    "①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨"};
const char* const slot_names[18] = {"フェアリー駒１",   "フェアリー駒２",   "フェアリー駒３",   "フェアリー駒４",
                                    "フェアリー駒５",   "フェアリー駒６",   "フェアリー駒７",   "フェアリー駒８",
                                    "フェアリー駒９",   "フェアリー成駒１", "フェアリー成駒２", "フェアリー成駒３",
                                    "フェアリー成駒４", "フェアリー成駒５", "フェアリー成駒６", "フェアリー成駒７",
                                    "フェアリー成駒８", "フェアリー成駒９"};
const char* const chameleon_names[5] = {"カメレオン持駒/代表", "カメレオン盤駒１", "カメレオン盤駒２", "カメレオン盤駒３",
                                        "カメレオン盤駒４"};
const char* const chameleon_faces[5] = {"面", "口", "日", "品", "昌"};
// Index 0 is the representative and index n the board form n, the same order as the rows from
// FP_CHAMELEON on.
const char* const chameleon_codes[5] = {"CX", "CX1", "CX2", "CX3", "CX4"};

// Records keep attr as a signed number; masks and ~ are applied to this unsigned view of it.
std::uint32_t rattr(int pc) { return static_cast<std::uint32_t>(PIECE(pc).attr); }
// The pointer is tested first because a code may have no record at all.
bool defined(int pc) { return piece_records[pc] && (rattr(pc) & B_PA_DEFINED); }
void set_bits(int pc, std::uint32_t b) { PIECE(pc).attr = static_cast<std::int32_t>(rattr(pc) | b); }
void clear_bits(int pc, std::uint32_t b) { PIECE(pc).attr = static_cast<std::int32_t>(rattr(pc) & ~b); }
bool lead(char c) { return sjis_lead_byte(static_cast<unsigned char>(c)); }
// Definitions build move tables right away in these modes; in batch and editor mode that step is
// skipped here.
bool searching_mode() { return run_state != RS_BATCH && run_state != RS_EDITOR; }

// --- the whole mutable piece state, for undoing a refused definition ----------------
struct piece_state {
  fp_type rows[FP_ROWS];
  fp_display_row display[FP_ROWS];
  row_names stores[FP_ROWS - FP_CHAMELEON];
  char slot_texts[18][VECTOR_TEXT_SIZE];
  piece records[PIECE_CODES];
  const char* cells[256];
  std::uint8_t hand[HAND_CODES];
  std::uint8_t box[HAND_CODES];
  std::int16_t yo_hand[HAND_CODES];
  role_codes roles;
  std::uint32_t types_used;
  chameleon_form forms[4];
  std::int32_t ccount;
  char ctext[128];
  std::int32_t replaced;
};

piece_state* take_snapshot() {
  // One static buffer serves the whole program: a second call overwrites the first snapshot, so
  // snapshots cannot be nested.
  static piece_state s;
  std::memcpy(s.rows, fp_table, sizeof s.rows);
  std::memcpy(s.display, fp_display, sizeof s.display);
  for (int id = FP_CHAMELEON; id < FP_ROWS; ++id) s.stores[id - FP_CHAMELEON] = *row_name_store(id);
  std::memcpy(s.slot_texts, slot_vector_texts, sizeof s.slot_texts);
  for (int pc = 0; pc < PIECE_CODES; ++pc) {
    // Records are saved by value and put back through the same pointers, so addresses held
    // elsewhere stay valid. Codes without a record are skipped on both ways.
    if (piece_records[pc]) s.records[pc] = *piece_records[pc];
  }
  std::memcpy(s.cells, piece_cell, sizeof s.cells);
  std::memcpy(s.hand, hand_pcs, sizeof s.hand);
  std::memcpy(s.box, piece_box, sizeof s.box);
  std::memcpy(s.yo_hand, root_template.yo_hand, sizeof s.yo_hand);
  s.roles = role_pc;
  s.types_used = move_types_used;
  std::memcpy(s.forms, chameleon_forms, sizeof s.forms);
  s.ccount = chameleon_count;
  std::memcpy(s.ctext, chameleon_text, sizeof s.ctext);
  s.replaced = replaced_std_pieces;
  return &s;
}

void restore_snapshot(const piece_state* s) {
  ++movement_generation;  // the records come back with their handlers
  // Copying the rows back is enough for the vector lists: merges allocate new blocks and leave the
  // old ones untouched, so the saved pointers still lead to the old contents.
  std::memcpy(fp_table, s->rows, sizeof s->rows);
  std::memcpy(fp_display, s->display, sizeof s->display);
  // A store's list can point into its own text, so it has to return to the address it was copied
  // from.
  for (int id = FP_CHAMELEON; id < FP_ROWS; ++id) *row_name_store(id) = s->stores[id - FP_CHAMELEON];
  std::memcpy(slot_vector_texts, s->slot_texts, sizeof s->slot_texts);
  for (int pc = 0; pc < PIECE_CODES; ++pc) {
    if (piece_records[pc]) *piece_records[pc] = s->records[pc];
  }
  std::memcpy(piece_cell, s->cells, sizeof s->cells);
  std::memcpy(hand_pcs, s->hand, sizeof s->hand);
  std::memcpy(piece_box, s->box, sizeof s->box);
  std::memcpy(root_template.yo_hand, s->yo_hand, sizeof s->yo_hand);
  role_pc = s->roles;
  move_types_used = s->types_used;
  std::memcpy(chameleon_forms, s->forms, sizeof s->forms);
  chameleon_count = s->ccount;
  std::memcpy(chameleon_text, s->ctext, sizeof s->ctext);
  replaced_std_pieces = s->replaced;
}

// The message format of one option: head "tovu: /EF1オプションエラー：", tail "..." and
// the option text under it.
struct option_format {
  char head[64];
  std::string tail;
  def_error_format f;
  // `f` points into this object's head and tail. The object must therefore outlive each use of `f`
  // and must not be copied or moved; callers keep it as a local for the whole option.
  option_format(const char* kind, const char* typed) {
    std::snprintf(head, sizeof head, "%s: /E%sオプションエラー：", program_name, kind);
    const char* whole = e_option_text ? e_option_text : typed;
    tail = "...\n";
    // Indents the echoed option by the program name plus ": ".
    tail.append(std::strlen(program_name) + 2, ' ');
    append_echo(tail, whole);
    tail += '\n';
    f = def_error_format{head, tail.c_str()};
  }
};

int fail(const def_error_format& f, const char* msg) {
  print_def_error(f, msg);
  return -1;
}

// The definition text after the first '=' (work copy upper-cased outside quotes).
bool definition_text(const char* text, const char* typed, std::string& work, std::string& as_typed) {
  const char* eq = std::strchr(text, '=');
  if (!eq) return false;
  // Offset just behind the '=': for "F1=KN" it is 3. The same offset cuts the typed text, which
  // presumes that both texts run byte for byte alike.
  std::size_t off = static_cast<std::size_t>(eq - text) + 1;
  work = eq + 1;
  std::vector<char> w(work.begin(), work.end());
  w.push_back(0);
  upcase_outside_quotes(w.data());
  work = w.data();
  // If the typed text is shorter than the offset, the upper-cased copy stands in for it.
  as_typed = std::strlen(typed) >= off ? typed + off : work;
  return true;
}

// Copies another slot's row into this slot's row (the target names another slot).
void copy_slot_row(int from, int to) {
  // Differs from copy_fp_definition in that base and attributes are taken over unchanged: the new
  // slot refers to the same base type as the source slot, not to the source slot itself.
  fp_type& d = fp_table[to];
  const fp_type& s = fp_table[from];
  d.name = s.name;
  d.hi_leaps = s.hi_leaps;
  d.yo_leaps = s.yo_leaps;
  d.hi_rides = s.hi_rides;
  d.yo_rides = s.yo_rides;
  d.attr = s.attr;
  d.move_type = s.move_type;
  d.base = s.base;
  fp_display[to] = fp_display[from];
}

const char* row_code(int id) {
  const fp_type& r = fp_table[id];
  if (id == FP_OU) return r.names[3];
  return r.names && r.names[0] && r.names[1] ? r.names[1] : "";
}

// A name of row id that `find_fp_by_name` maps back to id.
const char* unique_name(int id) {
  const fp_type& r = fp_table[id];
  if (r.names) {
    // The code is tried first, then the face, then the further names.
    for (int i : {1, 0, 2, 3, 4}) {
      bool in_list = true;
      // Walks up to index i so that nothing behind the null end is read: a list of two names stops
      // at index 2, and 3 and 4 fail in the same way.
      for (int k = 0; k <= i && in_list; ++k) in_list = r.names[k] != nullptr;
      // Two rows can share a name, and the lookup then returns one of them. A name is accepted
      // only if it leads back to this row.
      if (in_list && r.names[i][0] && find_fp_by_name(r.names[i]) == id) return r.names[i];
    }
  }
  return row_code(id);
}

void build_tables_if_searching(int pc) {
  if (searching_mode()) build_piece_tables(pc);
}

void release_code(int pc) {
  // Codes from HAND_CODES up have no entry in the box and hand arrays.
  if (pc < HAND_CODES) {
    piece_box[pc] = 0;
    root_template.yo_hand[pc] = 0;
    hand_pcs_remove(pc);
  }
  clear_piece_record(pc);
  // A code owns four cells: itself and its variants with 0x80, 0x40 or both set.
  piece_cell[pc] = piece_cell[0x80 | pc] = piece_cell[0x40 | pc] = piece_cell[0xc0 | pc] = nullptr;
  forget_piece_tables(pc);
}

int finish_chameleon_text(const def_error_format* f) {
  std::string t = "カメレオン ";
  int first = -1, last = -1;
  for (int i = 0; i < 4; ++i) {
    if (chameleon_forms[i].pc == 0xff) continue;
    if (first < 0) first = i;
    last = i;
    const chameleon_form& c = chameleon_forms[i];
    const char* face = fp_display[PIECE(c.pc).fp_id].face;
    const char* from_face = fp_display[c.from].face;
    t += face;
    // The from-type is added when the shown face does not reveal it, giving "face{=from}>";
    // otherwise the face alone is written.
    if (std::strcmp(face, from_face) != 0) {
      t += "{=";
      t += from_face;
      t += "}";
    }
    t += ">";
  }
  std::snprintf(chameleon_text, sizeof chameleon_text, "%s", t.c_str());
  // The cycle must close: with CX1 "=A>B" and CX2 "=B>A", the first from and the last to are both
  // A. Unused entries between them are skipped, and without a single form the test stops before
  // the array is indexed.
  if (first < 0 || chameleon_forms[first].from != chameleon_forms[last].to) {
    if (f) print_def_error(*f, "カメレオン駒変身順異常");
    return -1;
  }
  if (role_pc.chameleon_pc != 0xff) {
    // The record and its row share this one copy, so it has to live in the pool and not in the
    // local string.
    char* name = pool_strdup(chameleon_text, "フェアリー駒名称領域");
    PIECE(role_pc.chameleon_pc).name = name;
    fp_table[PIECE(role_pc.chameleon_pc).fp_id].name = name;
  }
  return 0;
}

}  // namespace

// d indexes the string directly and must lie in 0 to 9. Slot 1 gives 'P', slots 2 to 9 give their
// own digit.
char slot_char(int d) { return "-P23456789"[d]; }

void clear_piece_vectors(int id) {
  fp_type& r = fp_table[id];
  // The old lists are dropped, not cleared, since other rows may still point to them.
  r.hi_leaps = r.yo_leaps = r.hi_rides = r.yo_rides = empty_vector_list;
}

void init_fairy_slot(int id) {
  TOVU_CHECK(id >= FP_F1 && id <= FP_P9);
  int k = id - FP_F1;
  fp_type& r = fp_table[id];
  r.name = slot_names[k];
  char code[4];
  // k runs from 0 to 17, so k % 9 + 1 starts again at 1 for the P slots: k = 9 gives "P1".
  std::snprintf(code, sizeof code, "%c%d", id <= FP_F9 ? 'F' : 'P', k % 9 + 1);
  r.attr = id <= FP_F9 ? 0x41000000u : 0x43000000u;
  set_row_two_names(id, slot_faces[k], code);
  clear_piece_vectors(id);
  r.count = 0;
  r.move_type = 0;
  // -1 marks a row that is not a copy of any type; many branches test for exactly this.
  r.promoted = r.base = -1;
  slot_vector_texts[k][0] = 0;
  set_fp_display(id, slot_faces[k]);
}

void init_chameleon_slot(int id) {
  TOVU_CHECK(id >= FP_CHAMELEON && id <= FP_CHAMELEON + 4);
  int k = id - FP_CHAMELEON;
  fp_type& r = fp_table[id];
  r.name = chameleon_names[k];
  r.attr = 0x41000100u;
  r.move_type = 0;
  set_row_two_names(id, chameleon_faces[k], chameleon_codes[k]);
  clear_piece_vectors(id);
  r.promoted = -1;
  // A chameleon row is its own base. Rows copied from it get the same base value, so one test on
  // base recognises both.
  r.base = static_cast<std::int16_t>(id);
  r.count = 0;
  set_fp_display(id, chameleon_faces[k]);
}

int mark_royal_twin(int a, int b) {
  bool ra = (rattr(a) & B_PA_ROYAL) != 0, rb = (rattr(b) & B_PA_ROYAL) != 0;
  // Two pieces may share a face if exactly one is royal, which then gets the pair mark. If both or
  // neither are royal the faces really clash, and -1 says so.
  if (ra == rb) return -1;
  set_bits(ra ? a : b, B_PA_ROYAL_PAIR);
  return 0;
}

// Returns the first defined piece whose face clashes with that of `pc`, or 0xff. It also marks
// royal pairs on the way, so the attributes of `pc` must be final before the call.
int find_same_face_piece(int pc) {
  const char* face = fp_display[PIECE(pc).fp_id].face;
  for (int c = 1; c <= 21; ++c) {
    if (c == pc || !defined(c)) continue;
    const char* cf = fp_display[PIECE(c).fp_id].face;
    // The king can be shown by an alternative name, which counts as its face as well.
    bool same = std::strcmp(cf, face) == 0 || (c == PC_OU && king_alt_name && std::strcmp(king_alt_name, face) == 0);
    if (same && mark_royal_twin(pc, c) != 0) return c;
    int p = c | 0x20;
    // The promoted side has the same code with bit 0x20, for instance 8 | 0x20 = 40 for P1. It is
    // compared only while the unpromoted piece can promote.
    if ((rattr(c) & B_PA_PROMOTABLE) && p != pc && p < PIECE_CODES && defined(p)) {
      if (std::strcmp(fp_display[PIECE(p).fp_id].face, face) == 0 && mark_royal_twin(pc, p) != 0) return p;
    }
  }
  return 0xff;
}

// Runs before the row is copied and installed, while role_pc still describes the pieces defined
// earlier. `id` is the source type, not the slot.
int check_unique_roles(int id, const def_error_format& f) {
  std::uint32_t a = fp_table[id].attr;
  if ((id == FP_NS_EQUIHOPPER || id == FP_EQUIHOPPER || (fp_table[id].move_type & MT_EQUIHOPPERS)) &&
      role_pc.equihopper_pc != 0xff) {
    return fail(f, "Non-stop equihopperとEquihopperは排他");
  }
  if ((a & B_PA_ORPHAN) && role_pc.orphan_pc != 0xff) return fail(f, "Orphanは１つだけ");
  if ((a & B_PA_FRIEND) && role_pc.friend_pc != 0xff) return fail(f, "Friendは１つだけ");
  // The base test also catches a slot row that was copied from the representative.
  if ((id == FP_CHAMELEON || fp_table[id].base == FP_CHAMELEON) && role_pc.chameleon_pc != 0xff) {
    return fail(f, "カメレオンは１つだけ");
  }
  if ((a & B_PA_IMITATOR) && role_pc.imitator_pc != 0xff) return fail(f, "Imitatorは１つだけ");
  return 0;
}

void link_chameleon_chain(int k) {
  int first = -1;
  for (int i = 0; i <= k && i < 4; ++i) {
    if (chameleon_forms[i].pc != 0xff && chameleon_forms[i].id != 0) {
      first = i;
      break;
    }
  }
  if (first < 0) return;
  auto usable = [](int i) {
    // An entry passes through a half-filled state: define_chameleon_transform sets id, from and
    // to, and pc follows later.
    const chameleon_form& c = chameleon_forms[i];
    return c.pc != 0xff && c.id != 0 && c.pc < PIECE_CODES && piece_records[c.pc];
  };
  bool closed = false;
  // Nothing is linked until some form leads back to the first one. Definitions call this after
  // each added form, so earlier calls normally return at this point.
  for (int i = 0; i <= k && i < 4; ++i) closed = closed || (usable(i) && chameleon_forms[i].to == chameleon_forms[first].from);
  if (!closed) return;
  for (int i = 0; i <= k && i < 4; ++i) {
    if (!usable(i)) continue;
    for (int j = 0; j <= k && j < 4; ++j) {
      // Links follow the types and not the numbering: the successor is the first form whose from
      // equals this form's to. With A>B, B>C and C>A the links run 1, 2, 3 and back to 1.
      if (!usable(j) || chameleon_forms[i].to != chameleon_forms[j].from) continue;
      PIECE(chameleon_forms[i].pc).fp_id = chameleon_forms[i].id;
      PIECE(chameleon_forms[i].pc).chameleon_next = chameleon_forms[j].pc;
      break;
    }
  }
}

int define_chameleon_transform(int id, const char* text, const def_error_format& f) {
  fp_type& r = fp_table[id];
  // The representative has no from and to of its own; defining it clears the four board forms and
  // ignores the text.
  if (r.base == FP_CHAMELEON) {
    delete_chameleons();
    return 0;
  }
  std::string t = text;
  if (t.empty() || t[0] != '=') return fail(f, "カメレオン駒指定不備");
  // A plain byte search is enough, since '>' is 0x3E and cp932 trail bytes start at 0x40.
  std::size_t gt = t.find('>');
  if (gt == std::string::npos) return fail(f, "カメレオン駒指定不備");
  // "=KE>GI" has its '>' at index 3, so from is "KE" and to is "GI".
  std::string from = t.substr(1, gt - 1), to = t.substr(gt + 1);
  int fid = find_fp_by_name(from.c_str()), tid = find_fp_by_name(to.c_str());
  if (fid == FP_NOT_FOUND || tid == FP_NOT_FOUND) return fail(f, "カメレオン駒指定不備");
  clear_piece_vectors(id);
  r.move_type = 0;
  // A form moves like its from-type. The lists were emptied above because borrowing merges into
  // what the row holds.
  if (borrow_move_vectors(id, from.c_str(), f) != 0) return -1;
  // format_ef_option writes the from and to names for a form, so no movement text is kept.
  if (id >= FP_F1 && id <= FP_P9) slot_vector_texts[id - FP_F1][0] = 0;
  int i = r.base - FP_C1;
  TOVU_CHECK(i >= 0 && i < 4);
  // pc is left to the caller, which attaches the code once the row is finished.
  chameleon_forms[i].id = static_cast<std::int16_t>(id);
  chameleon_forms[i].from = static_cast<std::int16_t>(fid);
  chameleon_forms[i].to = static_cast<std::int16_t>(tid);
  return 0;
}

// Expects a finished row and a passed check_unique_roles. It copies the row into the record of
// `pc`, registers the piece and settles clashes of faces.
int install_piece_definition(int id, int pc, const def_error_format& f) {
  const fp_type& r = fp_table[id];
  piece& p = PIECE(pc);
  p.fp_id = static_cast<std::int16_t>(id);
  // The role follows the base, so a slot copied from such a type takes the role with its own code.
  switch (r.base) {
    case FP_NS_EQUIHOPPER:
    case FP_EQUIHOPPER: role_pc.equihopper_pc = static_cast<std::uint8_t>(pc); break;
    case FP_FRIEND: role_pc.friend_pc = static_cast<std::uint8_t>(pc); break;
    case FP_ORPHAN: role_pc.orphan_pc = static_cast<std::uint8_t>(pc); break;
    case FP_IMITATOR: role_pc.imitator_pc = static_cast<std::uint8_t>(pc); break;
    case FP_CHAMELEON: role_pc.chameleon_pc = static_cast<std::uint8_t>(pc); break;
    default: break;
  }
  p.name = r.name;
  // From here on defined(pc) is true, which is what blocks a second definition of the slot.
  p.attr = static_cast<std::int32_t>(r.attr | B_PA_DEFINED);
  if (pc < HAND_CODES) {
    piece_box[pc] = static_cast<std::uint8_t>(r.count);
    // The tests depend on the order: an indestructible piece outside the hand loses its defender
    // stock, a hand piece gets the count and a place in the hand list, and a royal piece without
    // the hand bit leaves that list.
    if ((r.attr & B_PA_INDESTRUCTIBLE) && !(r.attr & B_PA_HAND)) root_template.yo_hand[pc] = 0;
    if (r.attr & B_PA_HAND) {
      root_template.yo_hand[pc] = r.count;
      hand_pcs_append(pc);
    }
    if ((r.attr & B_PA_ROYAL) && !(r.attr & B_PA_HAND)) hand_pcs_remove(pc);
  }
  p.move_type = r.move_type;
  move_types_used |= r.move_type;
  set_piece_cells(pc, id);
  if (r.attr & B_PA_CHAMELEON) {
    if (r.base == FP_CHAMELEON) {
      p.chameleon_next = 0xff;
    } else {
      int i = r.base - FP_C1;
      TOVU_CHECK(i >= 0 && i < 4);
      // The link step ignores forms without a code, so pc has to be stored first.
      chameleon_forms[i].pc = static_cast<std::uint8_t>(pc);
      link_chameleon_chain(3);
    }
  }
  // Follows the attribute and cell updates because it compares displayed faces and reads royal
  // bits.
  int s = find_same_face_piece(pc);
  if (s == 0xff) return 0;
  TOVU_CHECK(s >= PC_FU && s <= PC_P9);
  // Two fairy pieces may not share a face, so the definition is refused. A standard piece gives
  // way instead: the code below takes it out of play.
  if ((s >= PC_F1 && s <= PC_F9) || (s >= PC_P1 && s <= PC_P9)) return fail(f, "同駒面");
  char names[32];
  auto leave = [](int c) {
    // The record stays and loses its defined bit, and the code leaves the hand list.
    clear_bits(c, B_PA_DEFINED);
    if (c < HAND_CODES) hand_pcs_remove(c);
  };
  leave(s);
  if (rattr(s) & B_PA_PROMOTABLE) {
    // A standard piece leaves together with its other side. If the clash is on the promoted side,
    // the branch below clears bit 0x20 to reach the unpromoted code: 38 & 0x1f = 6.
    int q = s | 0x20;
    if (q < PIECE_CODES && piece_records[q]) leave(q);
    std::snprintf(names, sizeof names, "%s/%s", fp_display[PIECE(s).fp_id].face,
                  q < PIECE_CODES && piece_records[q] ? fp_display[PIECE(q).fp_id].face : "");
  } else if (s & 0x20) {
    int u = s & 0x1f;
    if (piece_records[u]) leave(u);
    std::snprintf(names, sizeof names, "%s/%s", fp_display[PIECE(u).fp_id].face, fp_display[PIECE(s).fp_id].face);
  } else {
    std::snprintf(names, sizeof names, "%s", fp_display[PIECE(s).fp_id].face);
  }
  std::fprintf(stderr, "☆☆  標準駒「%s」を指定されたフェアリー駒に置き換えます...\n", names);
  // The snapshot holds this counter too, so a refusal later in the option takes it back.
  ++replaced_std_pieces;
  if (output_file && verbosity != 0) {
    std::fprintf(output_file, "☆☆  標準駒「%s」を指定されたフェアリー駒に置き換えます...\n\n", names);
  }
  return 0;
}

int define_fairy_piece(const char* text, const char* typed, int d) {
  char kind[4] = {'F', slot_char(d), 0, 0};
  option_format of(kind, typed);
  const def_error_format& f = of.f;
  // Slot 1 is code 8 in row FP_F1, slot 9 is code 16 in row FP_F9.
  int pc = 7 + d, row = FP_F1 - 1 + d;
  // A defined slot is not overwritten; delete_fairy_piece has to free it first.
  if (defined(pc)) return fail(f, "既指定");
  std::string work, as_typed;
  if (!definition_text(text, typed, work, as_typed)) return fail(f, "定義文字列なし");
  // Must come before the first write to the piece state. The refusals above have changed nothing
  // and return directly.
  piece_state* snap = take_snapshot();
  piece_def_record rec{};
  std::snprintf(rec.slot_id, sizeof rec.slot_id, "F%d", d);
  auto refuse = [&]() {
    restore_snapshot(snap);
    return -1;
  };
  if (parse_piece_definition(work.c_str(), as_typed.c_str(), &rec, f) != 0) return refuse();
  int id = find_fp_by_target(&rec);
  // A P row cannot serve as the source of an F slot. The mirrored rule stands in
  // define_promoted_fairy_piece.
  if (id == FP_NOT_FOUND || (id >= FP_P1 && id <= FP_P9)) {
    fail(f, "駒字不備");
    return refuse();
  }
  if (check_unique_roles(id, f) != 0) return refuse();
  if (id < FP_F1) {
    copy_fp_definition(id, row);
  } else {
    if (id != row) copy_slot_row(id, row);  // never rewrite another slot's row
    // Without a catalog type behind it the definition must state its movement, even when another
    // slot's row has just been copied.
    if (!rec.has_vectors) {
      fail(f, "移動ベクトル不明");
      return refuse();
    }
  }
  if (apply_piece_definition(row, &rec, f) != 0) return refuse();
  if (install_piece_definition(row, pc, f) != 0) return refuse();
  if (searching_mode()) {
    build_piece_tables(pc);
    if ((rattr(pc) & B_PA_PROMOTABLE) && defined(39 + d)) build_piece_tables(39 + d);
  }
  return 0;
}

int define_promoted_fairy_piece(const char* text, const char* typed, int d) {
  char kind[4] = {'P', slot_char(d), 0, 0};
  option_format of(kind, typed);
  const def_error_format& f = of.f;
  int fpc = 7 + d, pc = 39 + d, row = FP_P1 - 1 + d;
  // F d must be defined and either waiting for its promoted side or already promotable.
  if (!defined(fpc) || !(rattr(fpc) & (B_PA_PROMOTABLE | B_PA_PROMOTE_PENDING))) return fail(f, "生駒未定義");
  if (defined(pc)) return fail(f, "既指定");
  std::string work, as_typed;
  if (!definition_text(text, typed, work, as_typed)) return fail(f, "定義文字列なし");
  piece_state* snap = take_snapshot();  // holds F d's promotion bits as well
  auto refuse = [&]() {
    restore_snapshot(snap);
    return -1;
  };
  // Swaps the waiting mark for the real right to promote, because P d is about to exist. The
  // snapshot above was taken earlier so that a refusal undoes this as well.
  clear_bits(fpc, B_PA_PROMOTE_PENDING);
  set_bits(fpc, B_PA_PROMOTABLE);
  piece_def_record rec{};
  std::snprintf(rec.slot_id, sizeof rec.slot_id, "P%d", d);
  if (parse_piece_definition(work.c_str(), as_typed.c_str(), &rec, f) != 0) return refuse();
  for (char* p = rec.attr_letters; *p; ++p) {
    // A promoted piece does not promote again, so the letter is made void. Replacing it instead of
    // deleting it keeps "P" from becoming an empty string, which apply_piece_definition would read
    // as "inherit the attributes".
    if (*p == 'P') *p = '.';
  }
  int id = find_fp_by_target(&rec);
  if (id == FP_NOT_FOUND || (id >= FP_F1 && id <= FP_F9)) {
    fail(f, "駒字不備");
    return refuse();
  }
  if (check_unique_roles(id, f) != 0) return refuse();
  if (id < FP_F1) {
    copy_fp_definition(id, row);
  } else {
    if (id != row) copy_slot_row(id, row);
    if (!rec.has_vectors) {
      fail(f, "移動ベクトル不明");
      return refuse();
    }
  }
  if (apply_piece_definition(row, &rec, f) != 0) return refuse();
  // Set after the attributes were applied, since '@' clears this bit, and before the install
  // copies the row into the record.
  fp_table[row].attr |= B_PA_PROMOTED;
  if (install_piece_definition(row, pc, f) != 0) return refuse();
  set_bits(pc, B_PA_PROMOTED);
  // The record follows F d, but the row keeps its hand bit; format_ef_option reads the row for
  // this reason.
  if (!(rattr(fpc) & B_PA_HAND)) clear_bits(pc, B_PA_HAND);
  build_tables_if_searching(pc);
  return 0;
}

int define_chameleons(const char* text, const char* typed) {
  option_format of("CX", typed);
  const def_error_format& f = of.f;
  if (role_pc.chameleon_pc == 0xff) return fail(f, "代表カメレオン駒未指定");
  // The forms are given together in one option; a second one needs delete_chameleons first.
  if (chameleon_count != 0) return fail(f, "カメレオン盤駒二重指定");
  std::string work, as_typed;
  if (!definition_text(text, typed, work, as_typed)) return fail(f, "カメレオン駒指定不備");
  // entries separated by ','
  std::vector<std::string> entries;
  std::string cur;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (lead(work[i]) && i + 1 < work.size()) {
      cur += work[i];
      cur += work[++i];
    } else if (work[i] == ',' || work[i] == 0x07) {
      entries.push_back(cur);
      cur.clear();
    } else {
      cur += work[i];
    }
  }
  // An empty text becomes one empty entry and fails in the loop below instead of passing as "no
  // forms". A trailing comma adds nothing.
  if (!cur.empty() || entries.empty()) entries.push_back(cur);
  if (entries.size() > 4) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "カメレオン盤駒%d種超え", 4);
    return fail(f, msg);
  }
  piece_state* snap = take_snapshot();
  auto refuse = [&]() {
    restore_snapshot(snap);
    return -1;
  };
  for (const std::string& e : entries) {
    const char* s = e.c_str();
    // Short entries stop at their terminator, since each test is reached only if the one before it
    // held.
    if (s[0] != 'C' || s[1] != 'X' || s[2] < '1' || s[2] > '4') {
      fail(f, "カメレオン駒駒指定不備");
      return refuse();
    }
    int n = s[2] - '0';
    int colon = find_sjis_char(s, 3, ':'), brace = find_sjis_char(s, 3, '{');
    if (colon < 0 && brace < 0) {
      fail(f, "カメレオン駒指定不備");
      return refuse();
    }
    int close = brace >= 0 ? find_sjis_char(s, brace + 1, '}') : -1;
    if (brace < 0 || close < 0) {
      fail(f, "カメレオン駒変身情報不備");
      return refuse();
    }
    // For "CX1:口{=KE>GI}" the colon is at 3 and the brace at 6, "口" being two bytes: inner is
    // "=KE>GI" and the face is the 2 bytes from offset 4.
    std::string inner = e.substr(brace + 1, close - brace - 1);
    if (inner.empty() || inner[0] != '=' || inner.find('>') == std::string::npos) {
      fail(f, "カメレオン駒変身情報不備");
      return refuse();
    }
    std::string face;
    if (colon >= 0 && colon < brace) face = e.substr(colon + 1, brace - colon - 1);
    // A face is one two-byte character with or without a mark, or is left out.
    if (face.size() > 3 || (!face.empty() && face.size() < 2)) {
      fail(f, "駒面不備");
      return refuse();
    }
    // Form 1 has code 18 and the row after FP_CHAMELEON.
    int id = FP_CHAMELEON + n, pc = 17 + n;
    if (chameleon_forms[n - 1].pc != 0xff) {
      fail(f, "カメレオン盤駒二重指定");
      return refuse();
    }
    // Forms share the representative's attributes, whatever the text says.
    fp_table[id].attr = fp_table[PIECE(role_pc.chameleon_pc).fp_id].attr;
    if (define_chameleon_transform(id, inner.c_str(), f) != 0) return refuse();
    // Without a given face the form looks like the type it moves as.
    if (face.empty()) face = fp_display[chameleon_forms[n - 1].from].face;
    set_fp_display(id, face.c_str());
    set_row_two_names(id, fp_display[id].face, chameleon_codes[n]);
    // The record is filled here without install_piece_definition, so no box or hand count is set
    // for a form and a shared face does not push out a standard piece.
    piece& p = PIECE(pc);
    p.fp_id = static_cast<std::int16_t>(id);
    p.name = fp_table[id].name;
    p.attr = static_cast<std::int32_t>(fp_table[id].attr | B_PA_DEFINED);
    p.move_type = fp_table[id].move_type;
    move_types_used |= p.move_type;
    set_piece_cells(pc, id);
    chameleon_forms[n - 1].pc = static_cast<std::uint8_t>(pc);
    link_chameleon_chain(n - 1);
    ++chameleon_count;
    if (find_same_face_piece(pc) != 0xff) {
      // Another piece shows the face: the form takes its default face and keeps the
      // movement of its from-type (a full reset would leave it without tables).
      set_fp_display(id, chameleon_faces[n]);
      set_row_two_names(id, fp_display[id].face, chameleon_codes[n]);
      set_piece_cells(pc, id);
    }
    build_tables_if_searching(pc);
  }
  // Checked after the last entry, since the cycle cannot close earlier. A failure takes back the
  // forms of the whole option.
  if (finish_chameleon_text(&f) != 0) return refuse();
  return 0;
}

void delete_fairy_piece(int d) {
  int pc = 7 + d;
  if (defined(pc)) {
    // A role left on a freed code would make check_unique_roles refuse the next piece of that
    // kind.
    if (role_pc.orphan_pc == pc) role_pc.orphan_pc = 0xff;
    if (role_pc.friend_pc == pc) role_pc.friend_pc = 0xff;
    if (role_pc.chameleon_pc == pc) {
      role_pc.chameleon_pc = 0xff;
      chameleon_count = 0;
    }
    if (role_pc.imitator_pc == pc) role_pc.imitator_pc = 0xff;
    if (role_pc.equihopper_pc == pc) role_pc.equihopper_pc = 0xff;
    // If the slot was a chameleon form, its entry is freed and the count lowered.
    for (auto& c : chameleon_forms) {
      if (c.pc != pc) continue;
      c = chameleon_form{0, 0, 0, 0xff};
      if (chameleon_count > 0) --chameleon_count;
    }
    // The row returns to its empty slot state, which also restores the name that find_fp_by_target
    // falls back on.
    init_fairy_slot(FP_F1 - 1 + d);
    release_code(pc);
  }
  // Rebuilt from scratch, because another piece may still use the same kinds of movement.
  recompute_move_types_used();
}

void delete_promoted_fairy_piece(int d) {
  int pc = 39 + d, fpc = 7 + d;
  if (defined(pc)) {
    init_fairy_slot(FP_P1 - 1 + d);
    release_code(pc);
    // F d asks for its promoted slot again
    if (defined(fpc) && (rattr(fpc) & B_PA_PROMOTABLE)) {
      // The reverse of the swap in define_promoted_fairy_piece: P d can then be defined again
      // without touching F d.
      clear_bits(fpc, B_PA_PROMOTABLE);
      set_bits(fpc, B_PA_PROMOTE_PENDING);
    }
    recompute_move_types_used();
  }
}

void delete_chameleons() {
  // Resets the forms, their rows, their codes and the representative's row. role_pc.chameleon_pc
  // is not touched.
  for (auto& c : chameleon_forms) c = chameleon_form{0, 0, 0, 0xff};
  for (int id = FP_C1; id <= FP_C1 + 3; ++id) init_chameleon_slot(id);
  for (int pc = PC_C1; pc <= PC_C4; ++pc) release_code(pc);
  init_chameleon_slot(FP_CHAMELEON);
  chameleon_count = 0;
  recompute_move_types_used();
}

void format_ef_option(char* buffer, std::size_t size, int d) {
  std::string out = "/E";
  int pc = 7 + d;
  if (!defined(pc)) {
    // An undefined slot is written as a bare "/E".
    std::snprintf(buffer, size, "%s", out.c_str());
    return;
  }
  // Writes one side of the slot so that reading it back leads to the same row. A part is left out
  // where the definition code would derive the same value by itself.
  auto write_slot = [&](int spc, int id, const char* slot_id, bool promoted_part) {
    const fp_type& r = fp_table[id];
    std::uint32_t a = rattr(spc);
    bool neutral = (r.attr & B_PA_NEUTRAL) != 0;
    const char* letters = r.names[1];
    // the target: the base type's code, so that the copy is made again
    std::string target;
    if (r.base >= 0) {
      target = unique_name(r.base);
    } else {
      // A slot without a base is named by its letters, unless these lead to another row. "F*" or
      // "P*" then points at the slot itself.
      int other = find_fp_by_name(letters);
      target = (other == FP_NOT_FOUND || other == id) ? letters : std::string(1, slot_id[0]) + "*";
    }
    out += target;
    char derived[8];
    // The real slot id replaces the "F*" form, just as the parser does, so both sides derive their
    // default from the same target.
    default_letters(id, target == std::string(1, slot_id[0]) + "*" ? slot_id : target.c_str(), neutral, slot_id,
                    derived);
    if (std::strcmp(derived, letters) != 0) {
      out += "/";
      out += letters;
    }
    // "@@" sets the attributes afresh but cannot give back B_PA_PROMOTED, which only a
    // copy from a promoted type brings: such a row is written with the additive "@"
    // when the copy's bits are all still there.
    bool additive = false;
    if (!promoted_part && r.base >= 0 && (r.attr & B_PA_PROMOTED)) {
      std::uint32_t c = fp_table[r.base].attr;
      // Repeats what copy_fp_definition does to the attributes, to see what a fresh copy would
      // start with.
      if (c & B_PA_PROMOTABLE) c = (c & ~B_PA_PROMOTABLE) | B_PA_PROMOTE_PENDING;
      c &= B_PA_ROYAL | B_PA_PROMOTED | B_PA_HAND | B_PA_PROMOTE_PENDING;
      additive = (r.attr & c) == c;
    }
    out += additive ? "@" : "@@";
    // For the promoted side the row is asked, because the record may have lost the bit on account
    // of F d.
    if (promoted_part ? (r.attr & B_PA_HAND) : (a & B_PA_HAND)) out += "H";
    // The promoted side gets no 'P', as it would be made void on reading.
    if (!promoted_part && (a & (B_PA_PROMOTABLE | B_PA_NO_PROMOTE | B_PA_PROMOTE_PENDING))) out += "P";
    if (a & B_PA_ROYAL) out += "R";
    if (a & B_PA_NEUTRAL) out += "N";
    if (a & B_PA_INDESTRUCTIBLE) out += "U";
    const char* face = fp_display[id].face;
    bool face_differs = r.base < 0 || std::strcmp(face, fp_display[r.base].face) != 0;
    if (face_differs && !(r.attr & B_PA_IMITATOR)) {
      out += ":";
      out += face;
    }
    if (r.base < 0 || std::strcmp(r.name, fp_table[r.base].name) != 0) {
      out += "`";
      out += r.name;
      out += "`";
    }
    // A form is described completely by its pair of types, so neither movement text nor count
    // follows.
    if (r.base >= FP_C1 && r.base <= FP_C1 + 3) {
      const chameleon_form& c = chameleon_forms[r.base - FP_C1];
      out += "{=";
      out += unique_name(c.from);
      out += ">";
      out += unique_name(c.to);
      out += "}";
      return;
    }
    const char* vt = slot_vector_texts[id - FP_F1];
    if (vt[0]) {
      out += "{";
      out += vt;
      out += "}";
    }
    if (!promoted_part) {
      // A count of 0 is left out; 0 is also what an empty slot starts with.
      int men = fairy_men_count_hook ? fairy_men_count_hook(spc) : r.count;
      if (men > 0) {
        out += '#';
        out += std::to_string(men);
      }
    }
  };
  char sid[4];
  std::snprintf(sid, sizeof sid, "F%d", d);
  out += 'F';
  out += static_cast<char>('0' + d);
  out += '=';
  write_slot(pc, PIECE(pc).fp_id, sid, false);
  // The promoted side follows on a second line as an /EP option. While the promotion is only
  // pending there is none to write.
  if (rattr(pc) & B_PA_PROMOTABLE) {
    int ppc = 39 + d;
    TOVU_CHECK(PIECE(ppc).attr & B_PA_DEFINED);
    std::snprintf(sid, sizeof sid, "P%d", d);
    out += "\n/EP";
    out += static_cast<char>('0' + d);
    out += '=';
    write_slot(ppc, PIECE(ppc).fp_id, sid, true);
  }
  std::snprintf(buffer, size, "%s", out.c_str());
}

void format_ecx_option(char* buffer, std::size_t size) {
  std::string out = "/ECX=";
  bool first = true;
  for (int i = 0; i < 4; ++i) {
    const chameleon_form& c = chameleon_forms[i];
    // Entries without a defined code are skipped, and the numbers keep their place: if form 1 is
    // absent the text starts with "CX2".
    if (c.pc == 0xff || !defined(c.pc)) continue;
    if (!first) out += ",";
    first = false;
    out += "CX";
    out += static_cast<char>('1' + i);
    out += ':';
    out += fp_display[PIECE(c.pc).fp_id].face;
    out += "{=";
    out += unique_name(c.from);
    out += '>';
    out += unique_name(c.to);
    out += '}';
  }
  std::snprintf(buffer, size, "%s", out.c_str());
}

// Returns the code of the piece named at the cursor and moves the cursor behind the name. Without
// a match it returns 255 and the cursor stays, even if a '$' was read.
int parse_piece_name(const char*& cursor) {
  const char* p = cursor;
  bool royal_only = false;
  // A leading '$' restricts the match to royal pieces.
  if (*p == '$') {
    royal_only = true;
    ++p;
  }
  auto starts = [](const char* text, const char* name) {
    std::size_t n = std::strlen(name);
    // An empty name would match anywhere and consume nothing, so length 0 counts as no match.
    return n > 0 && std::strncmp(text, name, n) == 0 ? static_cast<int>(n) : 0;
  };
  auto accept = [&](int pc, int len) {
    cursor = p + len;
    return pc;
  };
  auto royal_ok = [&](int pc) { return !royal_only || (rattr(pc) & B_PA_ROYAL); };
  // strchr also finds the terminator, hence the extra test of *p. Names of three or more bytes are
  // tried in this first pass; otherwise the second pass could accept a two-byte name that is
  // merely their beginning.
  if (std::strchr("BCDNPT", *p) && *p) {
    for (int j = 0; used_pcs[j] != 0xff; ++j) {
      int pc = used_pcs[j];
      if (!defined(pc) || !royal_ok(pc)) continue;
      const fp_type& r = fp_table[PIECE(pc).fp_id];
      const char* face = fp_display[PIECE(pc).fp_id].face;
      auto try_name = [&](const char* name) -> int {
        if (int n = starts(p, name)) return n;
        if (*p == 'N' && name[0] == 'n') {
          // Lets an upper-case 'N' stand for the mark 'n'; the mark itself adds 1 to the matched
          // length.
          if (int n = starts(p + 1, name + 1)) return n + 1;
        }
        return 0;
      };
      if (int n = try_name(face)) return accept(pc, n);
      for (int i = 1; r.names && r.names[0] && r.names[i]; ++i) {
        if (std::strlen(r.names[i]) < 3) continue;
        if (int n = try_name(r.names[i])) return accept(pc, n);
      }
    }
  }
  for (int j = 0; all_pcs[j] != 0xff; ++j) {
    int pc = all_pcs[j];
    if (!defined(pc) || !royal_ok(pc)) continue;
    const char* ft = piece_cell[pc];
    if (!ft) continue;
    if (ft[0] == ' ') {
      // Cells may be padded with a leading space, which the user does not type.
      if (int n = starts(p, ft + 1)) return accept(pc, n);
    } else if (std::strlen(ft) > 2) {
      continue;
    }
    if (int n = starts(p, ft)) return accept(pc, n);
    const fp_type& r = fp_table[PIECE(pc).fp_id];
    for (int i = 1; r.names && r.names[0] && r.names[i]; ++i) {
      if (int n = starts(p, r.names[i])) return accept(pc, n);
    }
  }
  return 255;
}

namespace {

// --- the start-up piece state, for the reset -------------------------------------------
// Every global outside the movement tables that the whole reset below sets, by value; the
// tables and their pools keep an image of their own (save_table_image).
template <typename F>
void for_each_piece_region(F f) {
  struct region {
    void* at;
    std::size_t size;
  };
  // The saved copy is a plain run of bytes in this order, without sizes or tags. Saving and
  // putting back must therefore both walk this same list.
  const region regions[] = {
      {fp_table, sizeof fp_table},
      {fp_display, sizeof fp_display},
      {row_name_store(FP_CHAMELEON), (FP_ROWS - FP_CHAMELEON) * sizeof(row_names)},
      {slot_vector_texts, sizeof slot_vector_texts},
      {env_vector_texts, sizeof env_vector_texts},
      {chameleon_forms, sizeof chameleon_forms},
      {&chameleon_count, sizeof chameleon_count},
      {chameleon_text, sizeof chameleon_text},
      {&role_pc, sizeof role_pc},
      {&replaced_std_pieces, sizeof replaced_std_pieces},
      {piece_cell, sizeof piece_cell},
      {piece_box, sizeof piece_box},
      {&king_alt_name, sizeof king_alt_name},
      {&root_template, sizeof root_template},
      {piece_records, sizeof piece_records},
      {hand_pcs, sizeof hand_pcs},
      {hi_leap_tbl, sizeof hi_leap_tbl},
      {yo_leap_tbl, sizeof yo_leap_tbl},
      {hi_attack_tbl, sizeof hi_attack_tbl},
      {yo_attack_tbl, sizeof yo_attack_tbl},
      {hi_ride_tbl, sizeof hi_ride_tbl},
      {yo_ride_tbl, sizeof yo_ride_tbl},
      {hi_aux_tbl, sizeof hi_aux_tbl},
      {yo_aux_tbl, sizeof yo_aux_tbl},
      {hi_dead_tbl, sizeof hi_dead_tbl},
      {yo_dead_tbl, sizeof yo_dead_tbl},
      {&move_types_used, sizeof move_types_used},
  };
  for (const region& r : regions) f(r.at, r.size);
}

std::vector<unsigned char>& start_up_pieces() {
  // Allocated once and not freed, so no destructor runs at program exit.
  static auto* bytes = new std::vector<unsigned char>;
  return *bytes;
}

}  // namespace

void reset_piece_state() {
  // After the first whole reset the state it left is put back as copied: the tables'
  // blocks hold their addresses, so the copies hold every pointer.
  if (restore_table_image()) {
    const unsigned char* from = start_up_pieces().data();
    for_each_piece_region([&](void* at, std::size_t size) {
      // `from` advances by the size of each region, which matches the order in which the bytes
      // were appended.
      std::memcpy(at, from, size);
      from += size;
    });
    return;
  }
  release_table_pools();
  init_fp_table();
  std::memset(slot_vector_texts, 0, sizeof slot_vector_texts);
  std::memset(env_vector_texts, 0, sizeof env_vector_texts);
  for (auto& c : chameleon_forms) c = chameleon_form{0, 0, 0, 0xff};
  chameleon_count = 0;
  std::memset(chameleon_text, 0, sizeof chameleon_text);
  // 0xff stands for "no piece has this role" in each of the five fields.
  role_pc = role_codes{0xff, 0xff, 0xff, 0xff, 0xff};
  replaced_std_pieces = 0;
  std::memset(piece_cell, 0, sizeof piece_cell);
  std::memset(piece_box, 0, sizeof piece_box);
  init_root_template();
  king_alt_name = nullptr;
  build_move_tables();
  init_fp_display();
  std::vector<unsigned char>& bytes = start_up_pieces();
  // The copy is taken after the whole state has been built, since later resets return exactly
  // these bytes.
  bytes.clear();
  for_each_piece_region([&](void* at, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(at);
    bytes.insert(bytes.end(), p, p + size);
  });
  // The table image and the byte copy belong together: the copied pointers lead into the tables'
  // blocks, so neither may be renewed without the other.
  save_table_image();
}

}  // namespace tovu
