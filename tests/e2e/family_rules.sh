#!/usr/bin/env bash
# The rule-family cases (Messigny, Take&Make, K-Take&Make, All-in-Shogi, 天竺), each solved
# twice: as its folder states it, where the main line worked out by hand from the rule must be
# printed, and with the condition word taken out of the problem line, where the plain rules
# give another result. Neither result may show up in the other run.
# Usage: family_rules.sh TOVU CASES_DIR
set -u
tovu=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cases=$2

# case folder | condition word | main line under the condition | result without it
#
# MESSIGNY: 12金打 and 22金打 are answered by the 金 on 9一 taking the dropped 金's place;
#   the 馬 has no partner, so 12馬 (guarded by the 玉) mates. Plainly 22金打 mates, 12金打 and
#   12馬 are cooks.
# MESSIGNY（日本式）: the 金 on 9九 changes places with the 金 on 1二, guarded by the 桂; the
#   same exchange back is refused. Plainly nothing mates.
# TAKE&MAKE: the 角 takes the 桂 on 5四 and goes on like it, a defender's 桂, to 6六: a check
#   on the long diagonal that nothing stops. Plainly the 角 cannot reach the diagonal.
# K-TAKE&MAKE: the 桂 on 8七 attacks the 玉 on 9九, a check while 8八 is empty (the capture
#   could go on there); 88角 fills it and checks. Plainly the 玉 is in check and cannot answer
#   it with a check.
# ALL-IN-SHOGI: the attacker moves the defender's 玉 to 1一, in check from the 歩 (guarded by
#   the 桂); 2一 is the 角's, the way back to 2二 is barred. Plainly nothing checks.
# 天竺: the 玉 in check from the 桂 moves only like it, to 2三, guarded by the 金. Plainly it
#   steps out of the check.
# 天竺, self-mate: 43桂打 leaves the 玉 only the knight's move onto 4三, taking it (2三 is the
#   歩's, the 飛 cannot come through the 角); the 飛 then checks the attacker's 玉, which moves
#   only like a 飛: along rank 1 into its line or onto the 飛 guarded by the 金. Plainly the
#   defender's 玉 steps to 2一 and mates nothing.
table=(
  "solve_messigny_defender_exchanges_the_gold|MESSIGNY|12馬<45 まで 1手|22金打 まで 1手"
  "solve_messigny_japanese_exchange_not_undone|MESSIGNY（日本式）|12金/99金 まで 1手|不詰"
  "solve_take_make_capturer_jumps_like_the_knight|TAKE&MAKE|54-66角<36 まで 1手|不詰"
  "solve_k_take_make_king_capture_without_continuation|K-TAKE&MAKE|88角<97 まで 1手|不詰"
  "solve_all_in_shogi_defender_king_moved_into_mate|ALL-IN-SHOGI|11v玉<22 まで 1手|不詰"
  "solve_tenjiku_king_moves_like_the_checking_knight|天竺|23桂打 まで 1手|不詰"
  "solve_tenjiku_self_mate_king_moves_like_the_rook|天竺|43桂打 同玉<31 まで 2手|不詰"
)

. "$(dirname "$0")/table_common.sh"

status=0
for row in "${table[@]}"; do
  IFS='|' read -r name cond with without <<<"$row"
  line=$(head -n 1 "$cases/$name/in/p.txt")
  plain=${line/"$cond"/}
  if [ "$plain" = "$line" ]; then
    echo "--- $name: the problem line has no $cond"
    status=1
    continue
  fi
  under=$(solve "$line")
  bare=$(solve "$plain")
  if ! shows "$under" "$with" || shows "$under" "$without"; then
    echo "--- $name: \"$with\" not printed under $cond, or \"$without\" printed"
    status=1
  fi
  if ! shows "$bare" "$without" || shows "$bare" "$with"; then
    echo "--- $name: \"$without\" not printed without $cond ($plain), or \"$with\" printed"
    status=1
  fi
done
exit $status
