#!/usr/bin/env bash
# Compares the outputs that two runs of solve_corpus.sh kept (KEEP=DIR): for every problem
# that finished in both (not stopped by the time limit) it prints "same" or the difference.
# The status lines are already dropped; the pool sizes of the memory report
# (ノードデータ, 局面データ) are compared apart, since they follow the node count.
#   bench/compare_outputs.sh OLD-DIR NEW-DIR
set -u
old=${1:?usage: compare_outputs.sh OLD-DIR NEW-DIR}
new=${2:?usage: compare_outputs.sh OLD-DIR NEW-DIR}
same=0 differ=0 pools=0
strip() { grep -v -e '^ノードデータ：' -e '^　局面データ：' "$1"; }
for a in "$old"/*.out; do
  id=$(basename "$a" .out)
  b="$new/$id.out"
  [ -f "$b" ] || continue
  # A run stopped by its time limit ended with 124.
  if tail -1 "$a" | grep -q '^exit 124$' || tail -1 "$b" | grep -q '^exit 124$'; then continue; fi
  if diff <(strip "$a") <(strip "$b") >/dev/null; then
    same=$((same + 1))
    if ! diff -q "$a" "$b" >/dev/null; then pools=$((pools + 1)); echo "$id same (pool sizes differ)"; fi
  else
    differ=$((differ + 1))
    echo "$id differs:"
    diff <(strip "$a") <(strip "$b") | head -20
  fi
done
echo "same $same, differing $differ (pool sizes differ in $pools of the same)"
