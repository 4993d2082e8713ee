# Shared by the e2e table scripts (sourced; `tovu` is set by the script): a work folder
# removed on exit, solve and shows.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Solves the UTF-8 problem line $1; the printed text (UTF-8) on stdout.
solve() {
  printf '%s\n' "$1" | iconv -f UTF-8 -t CP932 > "$work/p.txt" || return 2
  (cd "$work" && LC_ALL=C.UTF-8 timeout 60 "$tovu" p.txt < /dev/null 2>&1)
}

# Whether the text shows `expected`: a main line starts a line of its own (notes may
# follow it); 不詰 ends the status line.
shows() {
  local text=$1 expected=$2
  if [ "$expected" = 不詰 ]; then
    grep -q '不詰$' <<<"$text"
  else
    awk -v want="$expected" 'index($0, want) == 1 { found = 1 } END { exit !found }' <<<"$text"
  fi
}
