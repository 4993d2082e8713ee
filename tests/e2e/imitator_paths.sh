#!/usr/bin/env bash
# The Imitator cases, each solved twice: as its folder states it, where the line worked out
# by hand from the Imitator's path rule must be printed, and without the one man that
# blocks the Imitator's path or gives it its hurdle, where the result differs.
# Usage: imitator_paths.sh TOVU CASES_DIR
set -u
tovu=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cases=$2

# case folder | man taken out | line as stated | result without the man
table=(
  # 34相x12 would have to carry the Imitator 55-33 over 44: refused, so 12金打 mates. Without
  # 44歩 the Shan takes, and 22金打 mates instead (its king capture needs 44 empty).
  "solve_imitator_shan_capture_blocked|44歩|12金打[I55] まで 1手|22金打[I55] まで 1手"
  # 25HA-22 interposes only if the Imitator runs 76-73 past 75 to the man on 72.
  "solve_imitator_hamster_interposition_blocked|75歩|33角打[I76] まで 1手|不詰"
  # 12雀x11 hops over 21; the Imitator needs the man on 64 to hop 55-54.
  "solve_imitator_sparrow_needs_a_hurdle|64歩|12雀打[I55] まで 1手|不詰"
  # 52鷲x11 runs to the man on 12 and turns; the Imitator runs to the man on 18 and turns
  # onto 17.
  "solve_imitator_eagle_needs_a_hurdle|18歩|52鷲打[I58] まで 1手|不詰"
  # 32麋x11 hops over 21 (one step back diagonally); the Imitator's 66-45 needs 55, and the
  # silver on 56 (the other offset onto 45) is no hurdle for it, as the Moose's 22 is empty.
  "solve_imitator_moose_hurdle_at_the_movers_offset|55歩|32麋打[I66] まで 1手|不詰"
  # 15Ｇx11 over 12; the Imitator 58-54 over 55.
  "solve_imitator_grasshopper_needs_a_hurdle|55歩|15Ｇ打[I58] まで 1手|不詰"
  # After 32金打 the defender's one escape is 同玉, which uncovers 41飛 on 11: 54相x32 would
  # carry the Imitator over 66. Without 66歩 the Shan takes the gold instead.
  "solve_imitator_self_mate_shan_capture_blocked|66歩|32金打[I77] 同玉<31[I78] まで 2手|不詰"
)

. "$(dirname "$0")/table_common.sh"

status=0
for row in "${table[@]}"; do
  IFS='|' read -r name man with without <<<"$row"
  text=$(cat "$cases/$name/in/p.txt")
  plain=${text/"$man"/}
  if [ "$plain" = "$text" ]; then
    echo "--- $name: the problem has no $man"
    status=1
    continue
  fi
  if ! shows "$(solve "$text")" "$with"; then
    echo "--- $name: \"$with\" not printed"
    status=1
  fi
  if ! shows "$(solve "$plain")" "$without"; then
    echo "--- $name: \"$without\" not printed without $man"
    status=1
  fi
done
exit $status
