#!/usr/bin/env bash
# Profiles one run of the program on a problem and prints the functions that take at least
# one per cent of the samples (self time). perf is installed with apt-get when it is missing;
# where perf cannot record (no access to the performance counters) callgrind is used.
#   bench/profile.sh PROGRAM PROBLEM-FILE [SECONDS] [OUT-DIR]
# SECONDS bounds the run (default 120); AS the address-space limit in bytes (default
# 3758096384); OUT-DIR keeps the recording (default: a temporary folder).
set -u
tovu=$(realpath "${1:?usage: profile.sh PROGRAM PROBLEM-FILE [SECONDS] [OUT-DIR]}")
problem=$(realpath "${2:?usage: profile.sh PROGRAM PROBLEM-FILE [SECONDS] [OUT-DIR]}")
limit=${3:-120}
out=${4:-$(mktemp -d)}
as_limit=${AS:-3758096384}
mkdir -p "$out"
if ! command -v perf >/dev/null; then
  apt-get install -y linux-perf >/dev/null 2>&1 || true
fi
cd "$out" || exit 1
if command -v perf >/dev/null && perf record -o /dev/null -q true >/dev/null 2>&1; then
  LANG=C.UTF-8 prlimit --as="$as_limit" timeout -s INT "$limit" perf record -q -g -o perf.data \
    "$tovu" "$problem" </dev/null >run.out 2>&1
  perf report -i perf.data --no-children --percent-limit 1 --stdio -g none 2>/dev/null |
    grep -v '^#' | grep -v '^$'
else
  if ! command -v valgrind >/dev/null; then
    apt-get install -y valgrind >/dev/null 2>&1 || true
  fi
  LANG=C.UTF-8 timeout -s INT "$limit" valgrind --tool=callgrind --callgrind-out-file=callgrind.out \
    "$tovu" "$problem" </dev/null >run.out 2>&1
  callgrind_annotate callgrind.out 2>/dev/null | head -40
fi
echo "recording in $out"
