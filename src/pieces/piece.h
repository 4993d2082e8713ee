// Piece records, the code map, the lists of codes and the display texts.
#pragma once

#include <cstdint>

#include "core/piece_codes.h"
#include "pieces/fp_catalog.h"
#include "pieces/piece_handlers.h"

namespace tovu {

struct piece {
  const char* name;
  piece_query_fn hi_effect_leap, hi_effect_ride, yo_effect_leap, yo_effect_ride;
  piece_query_fn hi_check_leap, hi_check_ride, yo_check_leap, yo_check_ride;
  piece_query_fn hi_movable_leap, hi_movable_ride, yo_movable_leap, yo_movable_ride;
  piece_make_fn hi_make_leap, hi_make_ride, yo_make_leap, yo_make_ride;
  piece_gen_fn hi_gen_leap, hi_gen_ride, yo_gen_leap, yo_gen_ride;
  piece_gen_fn hi_retract_leap, hi_retract_ride, yo_retract_leap, yo_retract_ride;
  piece_test_fn hi_test_leap, hi_test_ride, yo_test_leap, yo_test_ride;
  std::int32_t attr;
  std::uint32_t move_type;
  std::int16_t fp_id;
  std::uint8_t chameleon_next;
};

// The piece records by code; null for a code without a record.
extern piece* piece_records[PIECE_CODES];
#define PIECE(pc) (*::tovu::piece_records[(pc)])

// The attribute bits of a code or of a board byte (its owner bits are masked off); 0 for a
// code without a record.
inline std::uint32_t attr_of(int pc) {
  const int code = pc & B_PC_MASK;
  if (code >= PIECE_CODES || !piece_records[code]) return 0;
  return static_cast<std::uint32_t>(piece_records[code]->attr);
}

extern const std::uint8_t all_pcs[41];
extern const std::uint8_t used_pcs[39];
extern const std::uint8_t hand_order[17];
extern std::uint8_t hand_pcs[HAND_CODES];

// Per-code movement-table pointers; null for codes outside `used_pcs`.
extern std::uint8_t** hi_leap_tbl[PIECE_CODES];
extern std::uint8_t** yo_leap_tbl[PIECE_CODES];
extern std::uint8_t** hi_attack_tbl[PIECE_CODES];
extern std::uint8_t** yo_attack_tbl[PIECE_CODES];
extern std::uint8_t*** hi_ride_tbl[PIECE_CODES];
extern std::uint8_t*** yo_ride_tbl[PIECE_CODES];
extern std::uint8_t*** hi_aux_tbl[PIECE_CODES];
extern std::uint8_t*** yo_aux_tbl[PIECE_CODES];
extern std::uint8_t* hi_dead_tbl[PIECE_CODES];
extern std::uint8_t* yo_dead_tbl[PIECE_CODES];

extern const char* piece_cell[256];
extern const char* king_alt_name;
extern std::uint8_t piece_box[HAND_CODES];

struct role_codes {
  std::uint8_t equihopper_pc, orphan_pc, friend_pc, chameleon_pc, imitator_pc;
};
extern role_codes role_pc;
extern std::uint32_t move_types_used;

bool in_used_pcs(int pc);
int used_pcs_index(int pc);  // -1 when not listed

void alloc_piece_tables();
void register_standard_pieces();
void register_standard_piece(int id, int pc);
void install_standard_piece(int id, int pc);
void install_standard_pieces();
void reset_standard_pieces();
void hand_pcs_append(int pc);
void hand_pcs_remove(int pc);

// Returns a record to all zeros, its handler slots to the empty handlers.
void clear_piece_record(int pc);
// The empty handlers of a man without a movement part, in every handler slot.
void set_empty_handlers(piece& p);
// Recomputes `move_types_used` from the defined codes 8..16, 18..21, 40..48.
void recompute_move_types_used();
// Sets the display texts of a code from its row's display row.
void set_piece_cells(int pc, int id);

}  // namespace tovu
