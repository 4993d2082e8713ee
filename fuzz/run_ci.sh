#!/usr/bin/env bash
# A short fuzzing pass for CI: builds the targets and runs each for SECONDS (default 15)
# on a copy of its seed corpus; fails when any target finds a crash, leak or hang. Each
# target reports the inputs it ran and the inputs a second (only reported: machines differ).
#   fuzz/run_ci.sh [SECONDS] [BUILDDIR]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-15}
build=${2:-$root/build-fuzz}
CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null || exit 1
cmake --build "$build" -j"$(nproc)" > /dev/null || exit 1
status=0
for t in problem e_option env_file rule_spec; do
  work=$(mktemp -d)
  cp "$root/fuzz/corpus/$t/"* "$work/"
  if "$build/fuzz_$t" -max_total_time="$seconds" -close_fd_mask=3 -timeout=10 -rss_limit_mb=4096 \
      -print_final_stats=1 -dict="$root/fuzz/tovu.dict" -artifact_prefix="$build/$t-" "$work" \
      > "$build/$t.log" 2>&1; then
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/$t.log" | tail -1)
    cov=$(grep -o 'DONE.*' "$build/$t.log" | tail -1 | sed -E 's/^DONE +//; s/ +exec\/s: [0-9]+//')
    echo "fuzz_$t: ${inputs:-?} inputs in $seconds s, ${rate:-?} inputs a second ($cov)"
  else
    echo "fuzz_$t: FAILED"
    grep -E 'ERROR|SUMMARY|Test unit written' "$build/$t.log" | head -5
    status=1
  fi
  rm -rf "$work"
done
exit $status
