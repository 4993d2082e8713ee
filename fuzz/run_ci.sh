#!/usr/bin/env bash
# A short fuzzing pass for CI: builds the targets and runs each for SECONDS (default 15)
# on a copy of its seed corpus; fails when any target finds a crash, leak or hang.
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
      -dict="$root/fuzz/tovu.dict" -artifact_prefix="$build/$t-" "$work" > "$build/$t.log" 2>&1; then
    echo "fuzz_$t: $(grep -o 'DONE.*' "$build/$t.log" | tail -1)"
  else
    echo "fuzz_$t: FAILED"
    grep -E 'ERROR|SUMMARY|Test unit written' "$build/$t.log" | head -5
    status=1
  fi
  rm -rf "$work"
done
exit $status
