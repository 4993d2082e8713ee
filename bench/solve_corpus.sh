#!/usr/bin/env bash
# Solves the corpus problems with the program itself, one run per problem, and reports per
# problem the verdict (solved, solved-N when the main line printed has N plies instead of the
# stated length, unsolved, timeout, exit-CODE), the positions searched and the time, and the
# seconds and positions of each stretch: the main proof, the early-mate check, the shorter
# mates in the side lines, the cook check and the rest (normalisation, printing). Then the
# totals, and over the finished runs the ratio verification/proof (verification = early-mate
# check + side lines + cook check).
#   bench/solve_corpus.sh PROGRAM [SECONDS] [CORPUS_DIR] [FIRST] [LAST]
# PROGRAM is build-rel/bench/tovu_phases for the stretches (plain tovu gives only the totals).
# SECONDS bounds each run (default 60). FIRST..LAST select problems by number (default all).
# Environment: JOBS runs at a time (default 1); AS address-space limit of each run in bytes
# (default 3758096384, 0 = none); PEER_MAX only the problems whose peer_s in index.tsv is at
# most this; WITHIN the seconds within which the summary counts the solved runs (default
# 60); KEEP a directory that receives each run's output as NNN.out (the console text, status
# lines dropped) for comparing two builds.
# OPTIONS are passed to every run after the problem file (e.g. /ESM=2500M for a smaller budget).
set -u
tovu=${1:?usage: solve_corpus.sh PROGRAM [SECONDS] [CORPUS_DIR] [FIRST] [LAST]}
limit=${2:-60}
corpus=${3:-$(dirname "$0")/../../shared/corpus/zukou}
first=${4:-1}
last=${5:-100}
jobs=${JOBS:-1}
as_limit=${AS:-3758096384}
peer_max=${PEER_MAX:-}
keep=${KEEP:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "$keep" ] && mkdir -p "$keep"

# One problem: its report line into $work/NNN.line.
run_one() {
  local n=$1 id file len start rc end secs out verdict shown nodes
  id=$(printf '%03d' "$n")
  file="$corpus/$id.txt"
  len=$(iconv -f cp932 -t utf-8 "$file" | grep -o '#[0-9]*' | tail -1 | tr -d '#')
  local limiter=()
  [ "$as_limit" != 0 ] && limiter=(prlimit --as="$as_limit")
  start=$(date +%s.%N)
  LANG=C.UTF-8 "${limiter[@]}" timeout "$limit" "$tovu" "$file" ${OPTIONS:-} </dev/null >"$work/$id.out" 2>"$work/$id.err"
  rc=$?
  end=$(date +%s.%N)
  secs=$(echo "$end - $start" | bc)
  out=$(tr -d '\r' <"$work/$id.out")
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
  if [ -n "$keep" ]; then
    echo "$out" | grep -v '^解析時間：' >"$keep/$id.out"
    echo "exit $rc" >>"$keep/$id.out"
  fi
  # The stretches: each "@phase NAME T P" line begins NAME; the main proof runs from the start
  # to the first line; an unfinished stretch runs to the end of the process.
  grep '^@phase ' "$work/$id.err" | awk -v secs="$secs" -v nodes="$nodes" -v id="$id" -v len="$len" \
    -v verdict="$verdict" '
    { name[NR] = $2; t[NR] = $3; p[NR] = $4 }
    END {
      split("main early variations cooks other", order, " ")
      cur = "main"; t0 = 0; p0 = 0
      for (i = 1; i <= NR; i++) {
        s[cur] += t[i] - t0; q[cur] += p[i] - p0
        cur = name[i]; t0 = t[i]; p0 = p[i]
      }
      open = cur
      if (cur != "done") { s[cur] += secs - t0; if (nodes > p0) q[cur] += nodes - p0 }
      else open = "-"
      printf "%-7s %4s %-10s %12s %7.1f %-10s", id, len, verdict, nodes, secs, open
      for (k = 1; k <= 5; k++) printf " %7.2f %11d", s[order[k]], q[order[k]]
      printf "\n"
    }' >"$work/$id.line"
}

ids=()
for n in $(seq "$first" "$last"); do
  id=$(printf '%03d' "$n")
  [ -f "$corpus/$id.txt" ] || continue
  if [ -n "$peer_max" ]; then
    peer=$(awk -F'\t' -v f="$id.txt" '$2 == f { print $6 }' "$corpus/index.tsv")
    [ -n "$peer" ] && awk -v a="$peer" -v b="$peer_max" 'BEGIN { exit !(a <= b) }' || continue
  fi
  ids+=("$n")
done
export -f run_one
export tovu limit corpus as_limit keep work
printf '%s\n' "${ids[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

printf '%-7s %4s %-10s %12s %7s %-10s' problem len verdict positions seconds stopped-in
for phase in main early variations cooks other; do printf ' %7s %11s' "$phase" "positions"; done
printf '\n'
cat "$work"/*.line 2>/dev/null | sort | tee "$work/all" | cat
awk -v within="${WITHIN:-60}" '
  { runs++ }
  $3 == "solved" { solved++ }
  $3 == "solved" && $5 <= within { fast++ }
  $3 != "timeout" { total_nodes += $4 }
  $3 != "timeout" && $3 !~ /^exit-/ {
    finished++
    proof_s += $7; proof_p += $8
    verif_s += $9 + $11 + $13; verif_p += $10 + $12 + $14
    for (k = 0; k < 5; k++) { ps[k] += $(7 + 2 * k); pp[k] += $(8 + 2 * k) }
  }
  END {
    printf "solved %d of %d, %d within %d s; positions of the finished runs: %d\n", solved, runs, fast, within,
           total_nodes
    if (finished == 0) exit
    printf "finished %d: seconds main %.1f early %.1f variations %.1f cooks %.1f other %.1f\n", finished,
           ps[0], ps[1], ps[2], ps[3], ps[4]
    printf "verification/proof: seconds %.2f (%.1f / %.1f), positions %.2f (%d / %d)\n",
           (proof_s > 0 ? verif_s / proof_s : 0), verif_s, proof_s, (proof_p > 0 ? verif_p / proof_p : 0),
           verif_p, proof_p
  }' "$work/all"
