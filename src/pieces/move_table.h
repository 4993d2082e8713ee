// Movement tables, the global square tables and the table pools.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pieces/fp_catalog.h"

namespace tovu {

// Global tables (82 entries, index 81 = NOP).
extern std::uint8_t* hi_near_tbl[82];
extern std::uint8_t* yo_near_tbl[82];
extern std::uint8_t* hi_line_tbl[82];
extern std::uint8_t* yo_line_tbl[82];
extern std::uint8_t* lion_tbl[82];
extern std::uint8_t* king_step_tbl[82];
extern std::uint8_t* leap_source_tbl[82];
extern std::uint8_t* ride_source_tbl[82];
extern std::uint8_t sq_order[82][82];

// Distinct vectors in play. Room for every vector with components within -8..8, so
// the lists can never overflow.
inline constexpr int MAX_VECTORS_IN_PLAY = 289;
extern move_vector leap_vectors_in_play[MAX_VECTORS_IN_PLAY];
extern move_vector ride_vectors_in_play[MAX_VECTORS_IN_PLAY];
extern int leap_vectors_in_play_count;
extern int ride_vectors_in_play_count;

// Zero-filled memory kept for the life of the process (never freed); a failure ends
// the program through the memory-exhaustion routine with the area name.
void* pool_calloc(std::size_t n, std::size_t size, const char* area);
char* pool_strdup(const char* text, const char* area);
// Frees every block of the pools (and forgets the image); only for a reset that rebuilds
// all piece state.
void release_table_pools();
// The image of a whole build: save_table_image(), right after one, copies the globals of the
// tables and the contents of every pool block; restore_table_image() puts them back, at the
// same addresses, and frees the blocks taken since. It answers false, doing nothing, when
// no image was saved since the pools were last released.
void save_table_image();
bool restore_table_image();

std::uint8_t* alloc_dest_board();
std::uint8_t* alloc_leap_dests(int n);
std::uint8_t** alloc_ride_dests(int n);

// Raised whenever a movement table is built or forgotten or piece handlers are bound or
// reset, so that what is derived from them knows when to derive it again.
extern std::uint32_t movement_generation;

void build_move_tables();
void build_piece_tables(int pc);
void build_vector_source_lists();
void register_piece_vectors(int pc);
// The tables of pc are no longer valid for sharing (the code was deleted).
void forget_piece_tables(int pc);
bool piece_tables_built(int pc);

}  // namespace tovu
