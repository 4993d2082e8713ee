// The option words and values that the command line, the problem's option lines and the
// environment file set, and that every subsystem reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovu {

inline constexpr std::uint32_t OPT_XA = 0x00000008;
inline constexpr std::uint32_t OPT_WFS = 0x00000080;
inline constexpr std::uint32_t OPT_YAS = 0x04000000;
inline constexpr std::uint32_t OPT_HAS = 0x08000000;
inline constexpr std::uint32_t OPT_MYE = 0x10000000;
inline constexpr std::uint32_t OPT_MHE = 0x20000000;
inline constexpr std::uint32_t OPT_YE_GIVEN = 0x40000000;
inline constexpr std::uint32_t OPT_HE_GIVEN = 0x80000000;

inline constexpr std::uint32_t HINT_HPPA = 0x80000000;
inline constexpr std::uint32_t HINT_HMPC = 0x40000000;
inline constexpr std::uint32_t HINT_HMPC2 = 0x20000000;
inline constexpr std::uint32_t HINT_HPC = 0x10000000;
inline constexpr std::uint32_t HINT_YMSPA = 0x08000000;
inline constexpr std::uint32_t HINT_YCPA = 0x04000000;
inline constexpr std::uint32_t HINT_YWCPA = 0x02000000;
inline constexpr std::uint32_t HINT_HRPA = 0x01000000;
inline constexpr std::uint32_t HINT_YMPC2 = 0x00800000;
inline constexpr std::uint32_t HINT_HCPA = 0x00400000;
inline constexpr std::uint32_t HINT_DSQC = 0x00200000;
inline constexpr std::uint32_t HINT_NSMT = 0x00100000;
inline constexpr std::uint32_t HINT_HHPC = 0x00080000;
inline constexpr std::uint32_t HINT_YHPC = 0x00040000;

inline constexpr std::uint8_t SQ_PYRAMID = 29;
inline constexpr std::uint8_t SQ_ROCK = 30;
inline constexpr std::uint8_t SQ_PIT = 31;

extern std::uint32_t options, options_saved;
extern std::uint32_t hints, hints_saved;
extern std::int32_t sol_limit, sol_limit_saved, sol_limit_written;
extern std::uint16_t trace_depth;
extern std::uint8_t trace_all;
extern std::uint16_t hmpc, hmpc_m, hmpc2, hmpc2_m, hpc, hpc_m, dsqc, dsqc_td, ympc2, ympc2_m, hcpa;
extern std::int64_t mhe_entries, mye_entries;
extern std::uint8_t mhe_fixed, mye_fixed;
// The escape tables the user switched off (/M -, HE-, YE-: OPT_MHE / OPT_MYE bits); set-up
// leaves them off.
extern std::uint32_t escape_tables_off;
extern std::int32_t mhe_buckets, mye_buckets;
extern std::int64_t sm_size;
extern char sm_unit;  // 'G', 'M' or 0: how the reserve was written
extern std::uint8_t sm_given;  // 0xff once "SM=" set the reserve
extern std::uint16_t extra_cook_depth, extra_cook_depth_saved;
extern std::uint16_t test_depth, test_depth_saved;
extern std::uint8_t opt_pl, opt_pl_saved, opt_nsam, opt_nsam_saved;
extern std::uint8_t batch_mode;
extern std::uint8_t special_squares[81];
extern int special_square_count[3];  // Pyramid, rock, pit
extern std::uint8_t opt_xc, opt_xd, opt_xd_saved, opt_xo, symmetry_opt, opt_xt;
extern std::uint16_t opt_xp;
extern std::int32_t xl_value;
extern std::int32_t check_rep_limit;
extern std::uint8_t verbosity, verbosity_saved;
extern std::uint8_t xx_bits;

// File names of the command line.
inline constexpr std::size_t FILE_NAME_SIZE = 288;
inline constexpr std::size_t SAVE_NAME_SIZE = 256;
extern char input_name[FILE_NAME_SIZE];
extern char output_name[FILE_NAME_SIZE];
extern char output_name_saved[FILE_NAME_SIZE];
extern char save_name[SAVE_NAME_SIZE];

// The as-typed text of the "/E" value being parsed (same offsets as the upper-cased value).
extern const char* e_option_text;

extern std::uint8_t no_board;
extern std::uint8_t no_board_saved;

// System variables of the environment file.
extern std::uint8_t win10;
extern std::int32_t trace_width;

}  // namespace tovu
