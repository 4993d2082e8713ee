#!/usr/bin/env bash
# Solves the corpus problems with the program itself, one run per problem, and reports per
# problem the verdict (solved, solved-N when the main line printed has N plies instead of the
# stated length, unsolved, timeout, exit-CODE), the positions searched and the time; then
# the totals.
#   bench/solve_corpus.sh TOVU [SECONDS] [CORPUS_DIR] [FIRST] [LAST]
# SECONDS bounds each run (default 60). FIRST..LAST select problems by number (default all).
# Environment: KEEP_DIR keeps each run's output there as NNN.out (with the exit status in
# NNN.rc), to compare two builds; AS_LIMIT bounds each run's address space in bytes; OPTIONS
# are passed to every run after the problem file (e.g. /ESM=2500M for a smaller budget).
set -u
tovu=${1:?usage: solve_corpus.sh TOVU [SECONDS] [CORPUS_DIR] [FIRST] [LAST]}
limit=${2:-60}
corpus=${3:-$(dirname "$0")/../../shared/corpus/zukou}
first=${4:-1}
last=${5:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-8s %5s %-12s %14s %8s\n' problem len verdict positions seconds
solved=0 runs=0 total_nodes=0
for n in $(seq "$first" "$last"); do
  file=$(printf '%s/%03d.txt' "$corpus" "$n")
  [ -f "$file" ] || continue
  len=$(iconv -f cp932 -t utf-8 "$file" | grep -o '#[0-9]*' | tail -1 | tr -d '#')
  start=$(date +%s.%N)
  if [ -n "${AS_LIMIT:-}" ]; then
    LANG=C.UTF-8 timeout "$limit" prlimit --as="$AS_LIMIT" "$tovu" "$file" ${OPTIONS:-} </dev/null >"$work/out" 2>"$work/err"
  else
    LANG=C.UTF-8 timeout "$limit" "$tovu" "$file" ${OPTIONS:-} </dev/null >"$work/out" 2>"$work/err"
  fi
  rc=$?
  if [ -n "${KEEP_DIR:-}" ]; then
    cp "$work/out" "$KEEP_DIR/$(printf '%03d' "$n").out"
    echo "$rc" >"$KEEP_DIR/$(printf '%03d' "$n").rc"
  fi
  end=$(date +%s.%N)
  secs=$(echo "$end - $start" | bc)
  out=$(tr -d '\r' <"$work/out")
  if [ $rc -eq 124 ]; then
    verdict=timeout
  elif [ $rc -eq 9 ] || [ $rc -eq 255 ]; then
    # Out of memory or a failed check, also after the lines were printed (in the verification).
    verdict="exit-$rc"
  elif echo "$out" | grep -q '^不詰'; then
    verdict=unsolved
  elif echo "$out" | grep -q 'まで'; then
    # The length of the printed main line; a different one is reported with it.
    shown=$(echo "$out" | grep -o 'まで [0-9,]*手' | head -1 | tr -dc '0-9')
    if [ "$shown" = "$len" ]; then verdict=solved; else verdict="solved-$shown"; fi
  else
    verdict="exit-$rc"
  fi
  # The last status line's count of searched positions.
  nodes=$(echo "$out" | grep -o '展開局面数：[0-9,]*' | tail -1 | sed 's/.*：//; s/,//g')
  nodes=${nodes:-0}
  runs=$((runs + 1))
  [ "$verdict" = solved ] && solved=$((solved + 1))
  [ "$verdict" != timeout ] && total_nodes=$((total_nodes + nodes))
  printf '%-8s %5s %-12s %14s %8.1f\n' "$(printf '%03d' "$n")" "$len" "$verdict" "$nodes" "$secs"
done
echo "solved $solved of $runs; positions of the finished runs: $total_nodes"
