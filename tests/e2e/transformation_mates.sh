#!/usr/bin/env bash
# The mates of the transformation conditions, one row per condition: each problem (the
# folder's in/p.txt, whose output the end-to-end case compares in full) is solved with its
# condition, where it must print the main line worked out by hand from the rule, and again
# with the condition struck from the problem line, where the same position has no mate.
# Usage: transformation_mates.sh TOVU CASES_DIR
set -u
tovu=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cases=$2

# case | condition | main line worked out by hand | result without the condition
rows=(
  # The gold dropped behind the bishop lends it its movement: the bishop checks from 12 as a
  # gold and covers 21 and 22; the gold itself (nothing behind it) guards 12.
  "solve_transformation_annan|安南|13金打 まで 1手|不詰"
  # The gold dropped in front of the lance checks and lends the lance its movement: the
  # lance guards 21 and covers 12 as a gold, and the gold guards the lance.
  "solve_transformation_anhoku|安北|21金打 まで 1手|不詰"
  # The bishop facing the king moves like a king and checks; the king, facing the bishop,
  # moves like one: its own pawn on 22 closes its only diagonal, and it cannot take on 12.
  "solve_transformation_taimen|対面|12角打 まで 1手|不詰"
  # The bishop with the king behind it moves like a king and checks; the king, with the
  # bishop behind it, moves like one: both its diagonals are closed by its own men.
  "solve_transformation_haimen|背面|11角打 まで 1手|不詰"
  # The dropped gold and the bishop form a run and exchange their movements: the bishop
  # checks as a gold and covers 22, the knight guards 12.
  "solve_transformation_neko|ネコ鮮|13金打 まで 1手|不詰"
  # The run 11-12-13-14 of both sides reverses: the bishop checks as the gold, the king
  # moves as the pawn, and on 12 it would stand in the gold's reach (the gold is the middle
  # of the run 12-13-14 then and keeps its movement).
  "solve_transformation_nekoneko|ネコネコ鮮|12角打 まで 1手|不詰"
  # 23 mirrors 87, where the knight stands: the bishop on 23 checks as a knight; 21 is
  # covered by the other bishop, and no defender man reaches 23.
  "solve_transformation_point_mirror|点鏡|23角打 まで 1手|不詰"
)

. "$(dirname "$0")/table_common.sh"

status=0
for row in "${rows[@]}"; do
  IFS='|' read -r name cond line without <<<"$row"
  problem=$(cat "$cases/$name/in/p.txt")
  if [[ $problem != *"$cond"* ]]; then
    echo "--- $name: the problem names no $cond"
    status=1
    continue
  fi
  out=$(solve "$problem")
  if [[ $out != *"$line"* ]]; then
    echo "--- $name: with $cond the main line is not \"$line\":"
    echo "$out" | grep -E 'まで|不詰'
    status=1
  fi
  plain=${problem/"$cond"/}
  out=$(solve "$plain")
  if [[ $out != *"$without"* || $out == *"まで"* ]]; then
    echo "--- $name: without $cond ($plain) the result is not \"$without\":"
    echo "$out" | grep -E 'まで|不詰|？？？'
    status=1
  fi
done
exit $status
