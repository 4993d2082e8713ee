#!/usr/bin/env bash
# The Orphan and Friend cases, each solved twice: as its folder states it, where the main
# line worked out by hand from the rule must be printed, and with the man defined as a plain
# piece under the same letters, where the plain rules give another result.
# Usage: orphan_friend.sh TOVU CASES_DIR
set -u
tovu=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cases=$2

# case folder | definition line | plain definition | main line under the rule | result with
# the plain piece
table=(
  # The Orphan on 34 is attacked by the knight on 22 and jumps like a knight onto it; there
  # the king attacks it, so it moves like a king: it checks 11 and covers 12 and 21, and the
  # gold on 33 guards it. As a gold on 34 it has no check, and 22金<33 is taken by the king.
  "solve_orphan_moves_like_its_attackers|/EF1=OR|/EF1=KI/OR|22谺<34 まで 1手|不詰"
  # The Friend on 23 is guarded by the king on 13 and the bishop on 34: it steps like the
  # bishop to 12, where the king on 13 guards it, so it checks 11 like a king, covers 21 and
  # cannot be taken. 21歩成 is no mate, as the Friend does not guard 21. A rook on 23 does
  # guard 21 up the file: 21歩成 mates.
  "solve_friend_moves_like_its_guards|/EF1=FR|/EF1=HI/FR|12響<23 まで 1手|21歩成<22 まで 1手"
  # 22銀打 checks 13; the king can neither take (11玉 guards 22) nor move (12 is attacked by
  # 11玉, 14, 23 and 24 are its own). Only the Orphan on 42, attacked along the file by the
  # rook on 49 and so moving like a rook, takes on 22: there the king on 11 attacks it, it
  # moves like a king and mates 11 (12 and 21 covered, 13玉 guarding it). A gold on 42
  # cannot take: 22銀打 mates the defender instead, and there is no self-mate.
  "solve_orphan_self_mate|/EF1=OR|/EF1=KI/OR|22銀打 同谺<42 まで 2手|不詰"
)

. "$(dirname "$0")/table_common.sh"

status=0
for row in "${table[@]}"; do
  IFS='|' read -r name definition plain_definition with without <<<"$row"
  text=$(cat "$cases/$name/in/p.txt")
  plain=$(sed "s|^$definition\$|$plain_definition|" <<<"$text")
  if [ "$plain" = "$text" ]; then
    echo "--- $name: the problem has no line $definition"
    status=1
    continue
  fi
  if ! shows "$(solve "$text")" "$with"; then
    echo "--- $name: \"$with\" not printed with $definition"
    status=1
  fi
  if ! shows "$(solve "$plain")" "$without"; then
    echo "--- $name: \"$without\" not printed with $plain_definition"
    status=1
  fi
done
exit $status
