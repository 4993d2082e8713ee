#!/usr/bin/env bash
# Runs one end-to-end case on the built program and compares what a user sees.
#
# A case is a folder:
#   cmd            the program's arguments (shell words)
#   in/            files laid into the working folder; text files are written in cp932
#   in-raw/        files laid into the working folder byte for byte (a file that is not cp932)
#   stdin          optional: standard input (else /dev/null)
#   locale         optional: the locale to run in (default C.UTF-8)
#   prefix         optional: a command the program runs under (shell words, e.g. prlimit --as=N);
#                  the case is skipped (exit 77) when that command is not installed
#   unsanitized    optional: the case is skipped on a build with the sanitizers (TOVU_SANITIZED=1),
#                  which cannot start under an address-space limit
#   expected/rc, expected/stdout, expected/stderr
#   expected/files/NAME   a file the run must leave, compared after conversion from cp932
#   expected/absent       names of files the run must not leave
# Expected texts are UTF-8. With TOVU_UPDATE=1 the expected texts are rewritten.
# The clock of the status lines and the date of the output file's header are replaced by
# fixed marks, so that the texts do not depend on when and how fast the case runs.
set -u
tovu=$1
case_dir=$2
if [ -f "$case_dir/unsanitized" ] && [ "${TOVU_SANITIZED:-}" = 1 ]; then
  echo "skipped: the case needs a build without the sanitizers"
  exit 77
fi
prefix=()
if [ -f "$case_dir/prefix" ]; then
  eval "prefix=($(cat "$case_dir/prefix"))"
  command -v "${prefix[0]}" > /dev/null || { echo "skipped: ${prefix[0]} is not installed"; exit 77; }
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An input that cannot be converted fails the case before anything runs or is recorded.
if [ -d "$case_dir/in" ]; then
  while IFS= read -r -d '' f; do
    mkdir -p "$work/$(dirname "$f")"
    if ! iconv -f UTF-8 -t CP932 "$case_dir/in/$f" > "$work/$f"; then
      echo "--- input $f cannot be converted from UTF-8 to cp932"
      exit 2
    fi
  done < <(cd "$case_dir/in" && find . -type f -print0)
fi

[ -d "$case_dir/in-raw" ] && cp -R "$case_dir/in-raw/." "$work/"

locale=C.UTF-8
[ -f "$case_dir/locale" ] && locale=$(cat "$case_dir/locale")
stdin=/dev/null
[ -f "$case_dir/stdin" ] && stdin="$case_dir/stdin"

eval "set -- $(cat "$case_dir/cmd")"
(cd "$work" && LC_ALL=$locale LANG=$locale timeout 60 "${prefix[@]}" "$tovu" "$@" < "$stdin" > "$work/.stdout" 2> "$work/.stderr")
rc=$?

# Streams not converted by the program (a non-UTF-8 locale) are read as cp932.
to_utf8() {
  if [ "$locale" = C.UTF-8 ]; then cat "$1"; else iconv -f CP932 -t UTF-8 "$1"; fi | timeless
}
timeless() {
  sed -E -e 's/解析時間：([0-9]+:[0-9]{2}:[0-9]{2}|[0-9]+分 +[0-9]+秒|[0-9]+秒)  /解析時間：(時間)  /g' \
         -e 's/^(tovu [^ ]+ - )[A-Z][a-z]{2} [A-Z][a-z]{2} +[0-9]+ [0-9:]{8} [0-9]{4}$/\1(日時)/'
}

mkdir -p "$work/.actual/files"
echo "$rc" > "$work/.actual/rc"
to_utf8 "$work/.stdout" > "$work/.actual/stdout"
to_utf8 "$work/.stderr" > "$work/.actual/stderr"
if [ -d "$case_dir/expected/files" ]; then
  for f in "$case_dir"/expected/files/*; do
    name=$(basename "$f")
    if [ -f "$work/$name" ]; then
      iconv -f CP932 -t UTF-8 "$work/$name" | timeless > "$work/.actual/files/$name"
    else
      echo "(missing)" > "$work/.actual/files/$name"
    fi
  done
fi

if [ "${TOVU_UPDATE:-}" = 1 ]; then
  mkdir -p "$case_dir/expected"
  cp "$work/.actual/rc" "$work/.actual/stdout" "$work/.actual/stderr" "$case_dir/expected/"
  [ -d "$case_dir/expected/files" ] && cp "$work"/.actual/files/* "$case_dir/expected/files/"
  exit 0
fi

status=0
for f in rc stdout stderr; do
  if ! diff -u "$case_dir/expected/$f" "$work/.actual/$f" > "$work/.diff"; then
    echo "--- $f differs:"; cat "$work/.diff"; status=1
  fi
done
if [ -d "$case_dir/expected/files" ]; then
  for f in "$case_dir"/expected/files/*; do
    name=$(basename "$f")
    if ! diff -u "$f" "$work/.actual/files/$name" > "$work/.diff"; then
      echo "--- file $name differs:"; cat "$work/.diff"; status=1
    fi
  done
fi
if [ -f "$case_dir/expected/absent" ]; then
  while read -r name; do
    [ -n "$name" ] && [ -e "$work/$name" ] && { echo "--- file $name should not be left"; status=1; }
  done < "$case_dir/expected/absent"
fi
exit $status
