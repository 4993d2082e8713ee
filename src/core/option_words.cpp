/*
 * Defines the option globals with the values they have before any option is read. A value and its
 * `_saved` partner start out equal, except for the output name, whose saved copy starts empty.
 * Changing a default here therefore means changing both halves of the pair.
 */
#include "core/option_words.h"

namespace tovu {

std::uint32_t options = 0, options_saved = 0;
std::uint32_t hints = 0, hints_saved = 0;
// The written limit starts at -1, apart from the 10 of the other two.
std::int32_t sol_limit = 10, sol_limit_saved = 10, sol_limit_written = -1;
std::uint16_t trace_depth = 0;
std::uint8_t trace_all = 0;
std::uint16_t hmpc = 2, hmpc_m = 0, hmpc2 = 0, hmpc2_m = 0, hpc = 2, hpc_m = 0, dsqc = 0, dsqc_td = 8,
              ympc2 = 0, ympc2_m = 0, hcpa = 0;
std::int64_t mhe_entries = 1000000, mye_entries = 1000000;
std::uint8_t mhe_fixed = 0, mye_fixed = 0;
std::uint32_t escape_tables_off = 0;
// 0x800000 is 2^23, or 8,388,608 buckets for each table.
std::int32_t mhe_buckets = 0x800000, mye_buckets = 0x800000;
std::int64_t sm_size = 0x40000000;
char sm_unit = 0;
std::uint8_t sm_given = 0;
std::uint16_t extra_cook_depth = 0, extra_cook_depth_saved = 0;
std::uint16_t test_depth = 0xffff, test_depth_saved = 0xffff;
std::uint8_t opt_pl = 0, opt_pl_saved = 0, opt_nsam = 0, opt_nsam_saved = 0;
std::uint8_t batch_mode = 0;
std::uint8_t special_squares[81];
int special_square_count[3];
std::uint8_t opt_xc = 0, opt_xd = 0, opt_xd_saved = 0, opt_xo = 0, symmetry_opt = 0, opt_xt = 0;
std::uint16_t opt_xp = 0;
std::int32_t xl_value = -1;
std::int32_t check_rep_limit = 0;
std::uint8_t verbosity = 1, verbosity_saved = 1;
std::uint8_t xx_bits = 0;

char input_name[FILE_NAME_SIZE];
char output_name[FILE_NAME_SIZE] = "TQ000.TQO";
char output_name_saved[FILE_NAME_SIZE];
char save_name[SAVE_NAME_SIZE] = "TQ000.tqs";
// Borrowed pointer: whoever sets it must keep the text alive during the parse and reset it to null
// afterwards.
const char* e_option_text = nullptr;
std::uint8_t no_board = 0;
std::uint8_t no_board_saved = 0;

std::uint8_t win10 = 0;
std::int32_t trace_width = 50;

}  // namespace tovu
