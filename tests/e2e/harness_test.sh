#!/usr/bin/env bash
# The e2e harness itself: a case whose input is not valid UTF-8 fails, and TOVU_UPDATE=1
# records nothing for it.
set -uo pipefail
run_case=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
case_dir=$tmp/bad_input
mkdir -p "$case_dir/in"
printf 'echo\n' > "$case_dir/cmd"
printf '\xff\xfe not UTF-8\n' > "$case_dir/in/p.txt"
fails=0
for update in 0 1; do
  out=$(TOVU_UPDATE=$update bash "$run_case" /bin/echo "$case_dir" 2>&1)
  status=$?
  if [ $status -eq 0 ] || ! grep -q 'cannot be converted' <<<"$out"; then
    echo "FAIL: TOVU_UPDATE=$update status $status: $out"
    fails=$((fails + 1))
  fi
  if [ -e "$case_dir/expected" ]; then
    echo "FAIL: TOVU_UPDATE=$update recorded expected output"
    fails=$((fails + 1))
  fi
done
[ $fails -eq 0 ] && echo "2 passed, 0 failed"
exit $fails
