// Landings of the capture conditions (キルケ, アンチキルケ, PWC, the Andernach family,
// Messigny, ライフル) and the home squares of their rebirths. The handlers themselves are
// declared in moves/handlers.h (hi_land_circe, ...); like the plain landings they work on
// the child after the make-move copied the parent into it, and return 0 when the move was
// made and -1 when it is illegal.
#pragma once

#include <array>
#include <cstdint>

#include "core/position.h"

namespace tovu {

// Home squares by kind (code & 0x1f): rows 0 to 17, each ended by HOME_END. The pawn row
// and the fairy rows hold one square per file, indexed by file; 香桂銀金 the lower file
// first; 角, 飛 and 王 one square.
inline constexpr int HOME_KINDS = PC_OU + 1;
inline constexpr int HOME_ROW = 10;
inline constexpr std::uint8_t HOME_END = 255;
using home_table = std::array<std::array<std::uint8_t, HOME_ROW>, HOME_KINDS>;
extern const home_table hi_home_sq;  // the attacker's men
extern const home_table yo_home_sq;  // the defender's men

}  // namespace tovu
