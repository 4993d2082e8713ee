/*
 * Defines the globals that describe the problem being read; those without an initialiser start at
 * zero, as static storage does.
 */
#include "core/problem.h"

namespace tovu {

phase problem;
char problem_title[PROBLEM_TITLE_SIZE];
std::uint8_t neutral_present = 0;
std::uint8_t yo_hand_given = 0;
std::uint16_t decl_length = 0;
int obstacle_count[3];
move* upstream_moves = nullptr;
int upstream_cap = 0;
int upstream_count = 0;
std::uint16_t pc_census[HAND_CODES];
std::uint16_t hi_census[HAND_CODES];
std::uint16_t yo_census[HAND_CODES];
std::uint8_t pawn_drop_pc[2] = {PC_FU, 0xff};

}  // namespace tovu
