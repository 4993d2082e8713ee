#include "core/rule_words.h"

#include <bit>

#include "core/piece_codes.h"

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

int popcount32(std::uint32_t value) { return std::popcount(value); }
int popcount64(std::uint64_t value) { return std::popcount(value); }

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
