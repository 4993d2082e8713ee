// The piece-type catalogue `fp_table`, its display rows and the name look-up.
#pragma once

#include <cstdint>

namespace tovu {

struct move_vector {
  std::int32_t dfile;
  std::int32_t drank;
  std::int32_t limit;
};

struct fp_type {
  const char* name;
  const char* const* names;  // null-ended: [0] face, [1] code, then alternatives
  const move_vector* hi_leaps;
  const move_vector* yo_leaps;
  const move_vector* hi_rides;
  const move_vector* yo_rides;
  std::uint32_t attr;
  std::uint32_t move_type;
  std::int16_t promoted;
  std::int16_t base;
  std::int16_t count;
};

struct fp_display_row {
  char face[8];
  char hi_cell[8];
  char yo_cell[8];
  char neutral_cell[8];
};

// FP ids.
inline constexpr int FP_FU = 1;
inline constexpr int FP_OU = 8;
inline constexpr int FP_EMPTY = 15;
inline constexpr int FP_PYRAMID = 16;
inline constexpr int FP_ROCK = 17;
inline constexpr int FP_PIT = 18;
inline constexpr int FP_NS_EQUIHOPPER = 54;
inline constexpr int FP_EQUIHOPPER = 55;
inline constexpr int FP_PAO = 70;
inline constexpr int FP_VAO = 71;
inline constexpr int FP_LEO = 72;
inline constexpr int FP_FRIEND = 80;
inline constexpr int FP_ORPHAN = 81;
inline constexpr int FP_IMITATOR = 82;
inline constexpr int FP_PROTO_NO_DROP_MATE = 84;
inline constexpr int FP_PROTO_NIFU = 85;
inline constexpr int FP_PROTO_SANFU = 86;
// Prototype ids of the Lion-type men with a second step.
inline constexpr int FP_LION = 90;
inline constexpr int FP_FLYING_EAGLE = 104;
inline constexpr int FP_HORNED_FALCON = 105;
inline constexpr int FP_LION_KIRIN = 117;
inline constexpr int FP_CHAMELEON = 150;
inline constexpr int FP_C1 = 151;
inline constexpr int FP_D0 = 160;
inline constexpr int FP_END = 169;
inline constexpr int FP_F1 = 170;
inline constexpr int FP_F9 = 178;
inline constexpr int FP_P1 = 179;
inline constexpr int FP_P9 = 187;
inline constexpr int FP_NOT_FOUND = 188;
inline constexpr int FP_ROWS = 188;

// Attribute bits.
inline constexpr std::uint32_t B_PA_DEFINED = 0x80000000;
inline constexpr std::uint32_t B_PA_PIECE = 0x40000000;
inline constexpr std::uint32_t B_PA_ROYAL = 0x20000000;
inline constexpr std::uint32_t B_PA_NEUTRAL = 0x10000000;
inline constexpr std::uint32_t B_PA_PROMOTABLE = 0x08000000;
inline constexpr std::uint32_t B_PA_NO_PROMOTE = 0x04000000;
inline constexpr std::uint32_t B_PA_PROMOTED = 0x02000000;
inline constexpr std::uint32_t B_PA_HAND = 0x01000000;
inline constexpr std::uint32_t B_PA_DEAD_SQ = 0x00080000;
inline constexpr std::uint32_t B_PA_NIFU = 0x00040000;
inline constexpr std::uint32_t B_PA_SANFU = 0x00020000;
inline constexpr std::uint32_t B_PA_NO_DROP_MATE = 0x00010000;
inline constexpr std::uint32_t B_PA_PASSABLE = 0x00008000;
inline constexpr std::uint32_t B_PA_NULL_LEAP = 0x00004000;
inline constexpr std::uint32_t B_PA_INDESTRUCTIBLE = 0x00002000;
inline constexpr std::uint32_t B_PA_ASYMMETRIC = 0x00001000;
inline constexpr std::uint32_t B_PA_SQUARE = 0x00000800;
inline constexpr std::uint32_t B_PA_ORPHAN = 0x00000400;
inline constexpr std::uint32_t B_PA_FRIEND = 0x00000200;
inline constexpr std::uint32_t B_PA_CHAMELEON = 0x00000100;
inline constexpr std::uint32_t B_PA_IMITATOR = 0x00000080;
inline constexpr std::uint32_t B_PA_PROMOTE_PENDING = 0x00000002;
inline constexpr std::uint32_t B_PA_ROYAL_PAIR = 0x00000001;

// Movement-kind bits.
inline constexpr std::uint32_t MT_LEAP = 0x80000000;
inline constexpr std::uint32_t MT_LION = 0x40000000;
inline constexpr std::uint32_t MT_LONG_LEAP = 0x10000000;
inline constexpr std::uint32_t MT_SHAN = 0x08000000;
inline constexpr std::uint32_t MT_MAO = 0x04000000;
inline constexpr std::uint32_t MT_RIDE = 0x00800000;
inline constexpr std::uint32_t MT_GRASSHOPPER = 0x00400000;
inline constexpr std::uint32_t MT_LOCUST = 0x00200000;
inline constexpr std::uint32_t MT_PAO = 0x00100000;
inline constexpr std::uint32_t MT_LION_HOP = 0x00080000;
inline constexpr std::uint32_t MT_KANGAROO = 0x00040000;
inline constexpr std::uint32_t MT_DOLPHIN = 0x00020000;
inline constexpr std::uint32_t MT_MARINE = 0x00010000;
inline constexpr std::uint32_t MT_SPARROW = 0x00008000;
inline constexpr std::uint32_t MT_EAGLE = 0x00004000;
inline constexpr std::uint32_t MT_MOOSE = 0x00002000;
inline constexpr std::uint32_t MT_HAMSTER = 0x00001000;
inline constexpr std::uint32_t MT_EQUIHOPPER = 0x00000800;
inline constexpr std::uint32_t MT_NS_EQUIHOPPER = 0x00000400;
inline constexpr std::uint32_t MT_ROSE = 0x00000200;
inline constexpr std::uint32_t MT_ROSE_LION = 0x00000100;
inline constexpr std::uint32_t MT_RIDE_KINDS = 0x00ff0000;
inline constexpr std::uint32_t MT_HOP_KINDS = 0x007f0000;
inline constexpr std::uint32_t MT_BENT_HOPPERS = 0x0000f000;
inline constexpr std::uint32_t MT_EQUIHOPPERS = 0x00000c00;
inline constexpr std::uint32_t MT_CIRCULAR = 0x00000300;

extern fp_type fp_table[FP_ROWS];
extern fp_display_row fp_display[FP_ROWS];

// The shared empty vector list (a single terminator).
extern const move_vector empty_vector_list[1];

// Writable name storage of the rows that the definition language rewrites
// (chameleon rows 150..154, environment rows 160..168, slot rows 170..187).
struct row_names {
  char text[4][8];
  const char* list[5];
};
bool row_has_name_store(int id);
row_names* row_name_store(int id);
// Points the row's `names` at its store holding the given face and code (two names).
void set_row_two_names(int id, const char* face, const char* code);

// Copies the catalogue into `fp_table` (start-up and the reset routine).
void init_fp_table();
// Fills the display rows 20..187 of every real piece type (the start-up display pass).
void init_fp_display();
// Sets one display row from a face text and the row's attributes.
void set_fp_display(int id, const char* face);

int find_fp_by_name(const char* text);

// Number of vectors of a list (before its terminator).
int vector_count(const move_vector* list);

}  // namespace tovu
