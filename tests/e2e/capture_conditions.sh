#!/usr/bin/env bash
# The capture-condition cases, each solved twice: as its folder states it, where the main
# line worked out by hand from the rule must be printed, and with the condition word taken
# out of the problem line, where the plain rules give another result.
# Usage: capture_conditions.sh TOVU CASES_DIR
set -u
tovu=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cases=$2

# case folder | condition word | main line under the condition | result without it
table=(
  "solve_circe_reborn_bishop_guards_the_checker|キルケ|22馬<44/23歩 まで 1手|不詰"
  "solve_anticirce_capturer_reborn_gives_check|アンチキルケ|86角<95/88角 まで 1手|不詰"
  "solve_pwc_checker_placed_on_the_king_square|PWC|52飛成<55/55金 まで 1手|不詰"
  "solve_andernach_capture_of_the_checker_recolours|ANDERNACH|52金打 まで 1手|不詰"
  "solve_antiandernach_interposition_recolours|ANTIANDERNACH|53飛打 まで 1手|不詰"
  "solve_all_andernach_both_defences_recolour|全ANDERNACH|53飛打 まで 1手|不詰"
  "solve_rifle_capturer_stays_and_checks|ライフル|52龍<55/55龍 まで 1手|不詰"
  "solve_circe_self_mate_rebirth|キルケ|32金打 同玉<31/49金 まで 2手|32金打 同玉<31 まで 2手"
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
  if ! shows "$(solve "$line")" "$with"; then
    echo "--- $name: \"$with\" not printed under $cond"
    status=1
  fi
  if ! shows "$(solve "$plain")" "$without"; then
    echo "--- $name: \"$without\" not printed without $cond ($plain)"
    status=1
  fi
done
exit $status
