// What the program is doing, and its ways out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tovu {

inline constexpr const char* program_name = "tovu";

inline constexpr std::size_t PROGRAM_PATH_SIZE = 256;
inline constexpr std::size_t PROGRAM_DIR_SIZE = 288;

extern char program_path[PROGRAM_PATH_SIZE];
extern char program_dir[PROGRAM_DIR_SIZE];

// What the program is doing.
inline constexpr std::uint8_t RS_SOLVE = 0;
inline constexpr std::uint8_t RS_COMMAND_LINE = 1;
inline constexpr std::uint8_t RS_SEARCH = 2;
inline constexpr std::uint8_t RS_NORMALISE = 3;
inline constexpr std::uint8_t RS_COOK_CHECK = 4;
inline constexpr std::uint8_t RS_PRINT = 5;
inline constexpr std::uint8_t RS_RESUME = 7;
inline constexpr std::uint8_t RS_BATCH = 8;
inline constexpr std::uint8_t RS_EDITOR = 9;
inline constexpr std::uint8_t RS_RECLAIM = 10;
inline constexpr std::uint8_t RS_DEAD_TEST = 11;

extern std::uint8_t run_state;
// 0xff while a save file is open: its problem is being read, then its line replayed.
extern std::uint8_t resume_open;
extern std::int32_t replaced_std_pieces;
extern std::uint8_t pause_at_exit;
extern std::uint8_t pause_at_exit_saved;
extern FILE* output_file;
extern std::uint8_t out_problem_only;
extern std::uint8_t out_problem_only_saved;

// The monotonic second at which the running search started (less the time already
// searched); 0 while no search runs.
extern long long search_start_time;

// The message of a failed write to the output file.
void report_output_write_error();
// Flushes the output file (when one is open); a write that failed, now or before, is
// reported and ends the program with 2.
void check_output_file();

// Every orderly end of the program: shows the cursor again and exits with `code`.
[[noreturn]] void exit_program(int code);

// Called by exit_program before the process ends, when set; a harness that runs the
// program's parts in-process (the fuzz targets) throws from it instead of exiting.
extern void (*exit_hook)(int code);

// An allocation failed: reports the area and ends the run through the interrupt routine
// (defined beside that routine, in the search layer).
[[noreturn]] void fatal_memory_error(const char* area_name);

// A failed internal consistency check: reports where and exits with 255 at once.
[[noreturn]] void internal_check_failed(const char* file, int line, const char* condition);

}  // namespace tovu

#define TOVU_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::tovu::internal_check_failed(__FILE__, __LINE__, #cond))
