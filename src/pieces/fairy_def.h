// The fairy piece definition language.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tovu {

// A refusal message is printed as head + message + tail; user text is only ever an
// argument, never a printf format.
struct def_error_format {
  const char* head;
  const char* tail;
};
void print_def_error(const def_error_format& f, const char* msg);

inline constexpr int MAX_LONG_NAME = 63;    // bytes of a long name
inline constexpr int VECTOR_TEXT_SIZE = 128;
inline constexpr int MAX_PIECE_COUNT = 127;  // what a hand count (8-bit signed) can hold

struct piece_def_record {
  char long_name[MAX_LONG_NAME + 1];
  char vectors[VECTOR_TEXT_SIZE];
  char slot_id[8];
  char target[8];
  char attr_letters[9];  // room for an appended "N"
  char letters[8];
  char face[8];
  char count[8];
  bool has_long_name;
  bool has_vectors;
};

extern char slot_vector_texts[18][VECTOR_TEXT_SIZE];
extern char env_vector_texts[9][VECTOR_TEXT_SIZE];

// Upper-cases single-byte letters outside double quotes (cp932 aware).
void upcase_outside_quotes(char* text);
// Position of the first `c` at a character boundary at or after `from`; -1 when none.
int find_sjis_char(const char* text, int from, char c);

int parse_piece_definition(const char* work, const char* typed, piece_def_record* rec, const def_error_format& f);
int find_fp_by_target(piece_def_record* rec);
void copy_fp_definition(int from_id, int to_id);
int apply_piece_definition(int id, piece_def_record* rec, const def_error_format& f);
int parse_move_vectors(int id, const char* text, const def_error_format& f);
// Borrows the vectors of the named type into row id (the '=' form); 0 or -1.
int borrow_move_vectors(int id, const char* name, const def_error_format& f);
int read_env_piece_section(FILE* stream);

// The letters and the face that a definition without them gets (steps 4 and 5).
void default_letters(int id, const char* target, bool neutral, const char* slot_id, char out[8]);
void default_face(int id, const char* target, bool neutral, char out[8]);

}  // namespace tovu
