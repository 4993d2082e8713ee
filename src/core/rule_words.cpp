/*
 * Holds the current stipulation, conditions and lengths as globals, and works out who moves at a
 * ply from the kind bits passed in.
 */
#include "core/rule_words.h"

#include <bit>

#include "core/piece_codes.h"
#include "core/run_state.h"

namespace tovu {

std::uint32_t rule_kind = 0;
std::uint64_t cond_bits = 0;
std::uint16_t length = 0;
std::uint16_t range_lo = 0, range_hi = 0;
std::uint16_t retro_length = 0;
std::uint8_t pos_kings[2] = {NOP, NOP};
std::uint8_t retro_spelled = 0;
std::int32_t rep_limit = 0;
std::uint8_t length_spec_error = 0;

bool attacker_moves_at(std::uint32_t kind, int length, int ply) {
  const bool odd = ((length + ply) & 1) != 0;
  if (kind & RK_RETRO_KINDS) {
    TOVU_CHECK(ply == 0);
    return (kind & RK_YO_SER_RETRO) || ((kind & RK_HELP_MATE_KINDS) && odd) || ((kind & RK_HELP_SELF_KINDS) && !odd);
  }
  // With RK_SER_HELP and length 5, plies 0 to 3 give false and ply 4 true; RK_SER_SELF gives the
  // reverse.
  return ((kind & RK_ATTACKER_ODD_KINDS) && odd) || ((kind & RK_ATTACKER_EVEN_KINDS) && !odd) ||
         ((kind & RK_SER_MATE_KINDS) && ply < length) || ((kind & RK_SER_HELP_KINDS) && ply >= length - 1) ||
         ((kind & RK_SER_SELF_KINDS) && ply < length - 1);
}

int popcount32(std::uint32_t value) { return std::popcount(value); }
int popcount64(std::uint64_t value) { return std::popcount(value); }

// Repeats the initialisers above, so a changed start-up value must be changed here too.
void reset_rule_state() {
  rule_kind = 0;
  cond_bits = 0;
  length = range_lo = range_hi = retro_length = 0;
  pos_kings[0] = pos_kings[1] = NOP;
  retro_spelled = 0;
  rep_limit = 0;
  length_spec_error = 0;
}

}  // namespace tovu
