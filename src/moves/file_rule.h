// Placement rules of one man on one square: dead squares, 二歩 and 三燕.
// 0: the man may stand there; nonzero (1, or -1 for a second man of a 二歩 family): it may not.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "pieces/fp_catalog.h"

namespace tovu {

// The attributes that put a man under the file rules.
inline constexpr std::uint32_t FILE_RULE_ATTRS = B_PA_DEAD_SQ | B_PA_NIFU | B_PA_SANFU;

// The family of a code: the prototype of its piece type, or the type itself.
int file_family(int pc);

// Core test: a man of code `pc` with the owner bits `mask` on `target`; the man on
// `ignore` (where it comes from or stands) and the man on `target` itself do not count.
int hi_file_rule(const phase* position, int pc, int mask, int ignore, int target);
int yo_file_rule(const phase* position, int pc, int mask, int ignore, int target);

// The mover at `to`, with its code after the move.
int hi_file_rule_move(const phase* position, const move* mvp);
int yo_file_rule_move(const phase* position, const move* mvp);

// The man now on `sq` as a man of that side, on `target`: its full code / its unpromoted code.
int hi_file_rule_square(const phase* position, int sq, int target);
int yo_file_rule_square(const phase* position, int sq, int target);
int hi_file_rule_square_base(const phase* position, int sq, int target);
int yo_file_rule_square_base(const phase* position, int sq, int target);

// The mover as a man of the other side (a recolouring move).
int hi_file_rule_recolour(const phase* position, const move* mvp);
int yo_file_rule_recolour(const phase* position, const move* mvp);

// 二歩 alone, under 二歩王取無効; 0 when the mover could promote there.
int hi_file_rule_nifu(const phase* position, const move* mvp);
int yo_file_rule_nifu(const phase* position, const move* mvp);

// The man that a retraction restores on `to` (`cap`), as a man of the other side.
int hi_file_rule_retraction(const phase* position, const move* mvp);
int yo_file_rule_retraction(const phase* position, const move* mvp);

}  // namespace tovu
