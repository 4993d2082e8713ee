#!/usr/bin/env bash
# Long fuzzing runs: builds the targets with clang and runs each for MINUTES (default 30)
# in parallel, in a scratch folder. Crashes, leaks and slow inputs are left there as
# crash-*, leak-*, timeout-* files; the log of each target is TARGET.log.
#   fuzz/run_long.sh [MINUTES] [WORKDIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-30}
work=${2:-$root/build-fuzz-long}
mkdir -p "$work"
CXX=clang++ cmake -S "$root/fuzz" -B "$work/build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$work/build" -j"$(nproc)" > /dev/null
cd "$work"
for t in problem e_option env_file rule_spec; do
  mkdir -p "corpus_$t"
  cp -n "$root/fuzz/corpus/$t/"* "corpus_$t/" 2>/dev/null || true
  "$work/build/fuzz_$t" -max_total_time=$((minutes * 60)) -close_fd_mask=3 -timeout=10 -rss_limit_mb=4096 \
    -dict="$root/fuzz/tovu.dict" -artifact_prefix="$work/$t-" "corpus_$t" > "$t.log" 2>&1 &
done
wait
grep -h "DONE\|ERROR" ./*.log || true
