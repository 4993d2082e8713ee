#!/usr/bin/env bash
# The layer check on small planted trees: an upward include fails it, a named exception
# and downward includes pass, a folder outside the layers fails.
set -uo pipefail
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

plant() {  # plant DIR FILE LINE
  mkdir -p "$1/$(dirname "$2")"
  printf '%s\n' "$3" >>"$1/$2"
}
expect() {  # expect NAME WANT_STATUS PATTERN DIR
  local out status
  out=$(bash "$check" "$4" 2>&1)
  status=$?
  if { [ "$2" = 0 ] && [ $status -ne 0 ]; } || { [ "$2" != 0 ] && [ $status -eq 0 ]; } ||
     ! grep -q -- "$3" <<<"$out"; then
    echo "FAIL $1 (status $status):"
    echo "$out"
    fails=$((fails + 1))
  fi
}

t=$tmp/down
plant "$t" moves/a.cpp '#include "core/position.h"'
plant "$t" moves/a.cpp '#include "moves/b.h"'
plant "$t" run/c.cpp '#include "search/pool.h"'
plant "$t" moves/a.cpp '#include <cstdio>'
expect downward 0 '0 upward include(s)' "$t"

t=$tmp/up
plant "$t" moves/a.cpp '#include "core/position.h"'
plant "$t" pieces/p.cpp '#include "run/rule.h"'
expect upward 1 'UPWARD     pieces/p.cpp -> run/rule.h' "$t"

t=$tmp/named
plant "$t" moves/emit.h '#include "search/pool.h"  // upward: the emitters allocate nodes'
expect named 0 'exception  moves/emit.h -> search/pool.h: the emitters allocate nodes' "$t"

t=$tmp/stray
plant "$t" misc/x.cpp '#include "core/position.h"'
expect stray-folder 1 "folder 'misc' is not a layer" "$t"

[ $fails -eq 0 ] && echo "4 passed, 0 failed"
exit $fails
