#!/usr/bin/env bash
# The helpmate cases: each problem of the table solved by the program, its exit code,
# standard output and standard error compared with the recorded text in GOLDENS/NAME.txt
# (the clock of the status lines replaced by a mark), and the solutions counted on the last
# status line equal to the lines printed (one "まで" each).
# Usage: help_goldens.sh TOVU GOLDENS   (TOVU_UPDATE=1 records the texts again)
set -u
tovu=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
goldens=$2

# name | options | problem line
table=(
  "helpmate_one_ply_one_solution||協力詰 53歩+金, 51玉 + #1"
  "helpmate_one_ply_three_solutions|/BM|協力詰 61銀54馬63全+金桂, 51玉 + #1"
  "helpmate_defender_first_one_solution|/BM|協力詰 82香74馬+金, 62玉84銀 + #2"
  "helpmate_defender_first_four_solutions|/BM|協力詰 23金51金+桂金, 22玉55歩 + #2"
  "helpmate_three_plies_one_solution|/BM|協力詰 96馬+角, 83玉64銀94歩 + #3"
  "helpmate_three_plies_four_solutions|/BM|協力詰 84飛74歩+銀角, 91玉64龍81金 + #3"
  "helpmate_first_solution_only|/BM /L1|協力詰 84飛74歩+銀角, 91玉64龍81金 + #3"
  "helpmate_small_escape_tables|/BM /MHE=1,YE=1 /EMHEH=16,MYEH=16|協力詰 84飛74歩+銀角, 91玉64龍81金 + #3"
  "helpmate_escape_tables_off|/BM /M-|協力詰 84飛74歩+銀角, 91玉64龍81金 + #3"
  "helpmate_circe|/BM|キルケ協力詰 44馬, 11玉22歩 #1"
  "helpmate_only_mate_a_pawn_drop|/BM|協力詰 13金+歩, 11玉21桂22角 + #1"
  "help_stalemate_three_plies|/BM|協力ステイルメイト 95香44香46角+銀, 63玉 + #3"
  "help_stalemate_pinned_knight|/BM|協力ステイルメイト 15香32銀+歩, 11玉12桂 + #1"
  "help_self_mate|/BM|協力自玉 93玉+香桂, 91玉83銀72龍61桂74香 + #2"
  "help_self_stalemate|/BM|協力自玉ステイルメイト 81銀91玉, 61玉63龍31銀 + #2"
  "help_repetition_four_plies|/BM|協力千日手 22飛, 51玉 #4"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

timeless() {
  sed -E -e 's/解析時間：([0-9]+:[0-9]{2}:[0-9]{2}|[0-9]+分 +[0-9]+秒|[0-9]+秒)  /解析時間：(時間)  /g'
}

status=0
for row in "${table[@]}"; do
  IFS='|' read -r name options problem <<<"$row"
  printf '%s\n' "$problem" | iconv -f UTF-8 -t CP932 > "$work/p.txt"
  eval "args=($options)"
  (cd "$work" && LC_ALL=C.UTF-8 timeout 60 "$tovu" p.txt "${args[@]}" < /dev/null > out 2> err)
  rc=$?
  {
    echo "--- rc $rc"
    echo "--- stdout"
    timeless < "$work/out"
    echo "--- stderr"
    timeless < "$work/err"
  } > "$work/actual"
  if [ "${TOVU_UPDATE:-}" = 1 ]; then
    cp "$work/actual" "$goldens/$name.txt"
  elif ! diff -u "$goldens/$name.txt" "$work/actual" > "$work/diff"; then
    echo "--- $name differs:"
    cat "$work/diff"
    status=1
  fi
  counted=$(grep -o '検出解数：[0-9,]*' "$work/out" | tail -n 1 | sed 's/.*：//; s/,//g')
  printed=$(grep -c 'まで ' "$work/out")
  if [ "$counted" != "$printed" ]; then
    echo "--- $name: $printed lines printed, $counted counted"
    status=1
  fi
done
exit $status
