#!/usr/bin/env bash
# Lists every include that runs from a lower source folder to a higher one and fails on
# one that is not marked as a named exception ("// upward: why" on the include line).
# Usage: check_layers.sh [SRC_DIR]
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
layers=(platform core pieces moves search run editor)

rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

bad=0
allowed=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  from=${rel%%/*}
  from_rank=$(rank "$from")
  if [ "$from_rank" -lt 0 ]; then
    echo "$rel: folder '$from' is not a layer"
    bad=$((bad + 1))
    continue
  fi
  while IFS= read -r line; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    [[ $target == */* ]] || continue
    to=${target%%/*}
    to_rank=$(rank "$to")
    [ "$to_rank" -lt 0 ] && continue
    [ "$to_rank" -le "$from_rank" ] && continue
    if [[ $line == *"// upward: "* ]]; then
      echo "exception  $rel -> $target: ${line#*// upward: }"
      allowed=$((allowed + 1))
    else
      echo "UPWARD     $rel -> $target"
      bad=$((bad + 1))
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print0 | sort -z)

echo "layers: $allowed named exception(s), $bad upward include(s)"
[ "$bad" -eq 0 ]
