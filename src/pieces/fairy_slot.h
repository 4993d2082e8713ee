// Fairy slots F1..F9 / P1..P9, chameleons, deletions and definition text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pieces/fairy_def.h"

namespace tovu {

struct chameleon_form {
  std::int16_t id;    // FP id of the form's row
  std::int16_t from;  // the type it moves as
  std::int16_t to;    // the type it becomes
  std::uint8_t pc;    // piece code, 0xff none
};
extern chameleon_form chameleon_forms[4];
extern std::int32_t chameleon_count;
extern char chameleon_text[128];

// The number of men of a code in the current problem, for "#n" of the written
// definition; installed by the problem module. Without it the row's `count` is written.
extern int (*fairy_men_count_hook)(int pc);

int define_fairy_piece(const char* text, const char* typed, int d);
int define_promoted_fairy_piece(const char* text, const char* typed, int d);
int define_chameleons(const char* text, const char* typed);
void delete_fairy_piece(int d);
void delete_promoted_fairy_piece(int d);
void delete_chameleons();
int install_piece_definition(int id, int pc, const def_error_format& f);
int check_unique_roles(int id, const def_error_format& f);
int find_same_face_piece(int pc);
int mark_royal_twin(int a, int b);
int define_chameleon_transform(int id, const char* text, const def_error_format& f);
void link_chameleon_chain(int k);
void format_ef_option(char* buffer, std::size_t size, int d);
void format_ecx_option(char* buffer, std::size_t size);
int parse_piece_name(const char*& cursor);
void init_fairy_slot(int id);
void init_chameleon_slot(int id);
void clear_piece_vectors(int id);

// The slot character of messages: the digit, 'P' for slot 1.
char slot_char(int d);

// Puts the whole piece state (catalogue rows, records, lists, display texts, tables,
// slots and chameleons) back to its start-up contents. The first call builds them; later
// ones copy back what it left (the table blocks taken since are freed).
void reset_piece_state();

}  // namespace tovu
