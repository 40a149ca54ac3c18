#!/usr/bin/env bash
# The LibreOffice back end against LibreOffice's own open-and-save:
# `quillmere round` and `soffice --headless --convert-to` (one soffice call for
# all the files of a set) on a folder of 100 small .xls files and on one .ods
# of 100,000 numeric cells.
#
#   bench/bench_libreoffice.sh [RUNS]
#
# Builds a Release build in build/bench (or $QUILLMERE_BENCH_BUILD) and prints
# the median wall time of RUNS runs (default 3) of each, on fresh copies, and
# their ratio. Both start their office with a profile made beforehand.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-3}"
build="${QUILLMERE_BENCH_BUILD:-$root/build/bench}"
soffice=/usr/lib/libreoffice/program/soffice.bin

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BUILD_BENCH=ON -DQUILLMERE_BUILD_TESTS=OFF >&2
cmake --build "$build" --target quillmere quillmere_libreoffice make_numeric_workbooks -j"$(nproc)" >&2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/xlsx" "$work/small" "$work/large" "$work/cache"
profile="file://$work/soffice-profile"
export XDG_CACHE_HOME="$work/cache"

"$build/bin/make_numeric_workbooks" "$work/xlsx" 100 100000
"$soffice" --headless -env:UserInstallation="$profile" --terminate_after_init >/dev/null 2>&1 || true
"$soffice" --headless -env:UserInstallation="$profile" --convert-to xls --outdir "$work/small" "$work"/xlsx/small-*.xlsx >/dev/null 2>&1
"$soffice" --headless -env:UserInstallation="$profile" --convert-to ods --outdir "$work/large" "$work/xlsx/numbers-100000.xlsx" >/dev/null 2>&1
# Our profile, made once.
cp "$work/small/small-0.xls" "$work/warm.xls"
"$build/bin/quillmere" round --quiet "$work/warm.xls"

seconds() {
  local start end
  start="$(date +%s%N)"
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  end="$(date +%s%N)"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One set: LibreOffice's own open-and-save of every file in one call, then ours, RUNS times each, interleaved.
compare() {
  local name="$1" extension="$2" folder="$3"
  shift 3
  local theirs=() ours=()
  for ((run = 0; run < runs; run++)); do
    rm -rf "$work/copy" "$work/out" && cp -r "$folder" "$work/copy" && mkdir "$work/out"
    theirs+=("$(seconds "$soffice" --headless -env:UserInstallation="$profile" --convert-to "$extension" \
      --outdir "$work/out" "$work"/copy/*."$extension")")
    rm -rf "$work/copy" && cp -r "$folder" "$work/copy"
    ours+=("$(seconds "$build/bin/quillmere" round --quiet --digits 3 --ext "$extension" "$@" "$work/copy")")
  done
  local t o
  t="$(printf '%s\n' "${theirs[@]}" | median)"
  o="$(printf '%s\n' "${ours[@]}" | median)"
  printf '%-40s LibreOffice %7.2f s   quillmere round %7.2f s   ratio %.2f\n' "$name" "$t" "$o" \
    "$(awk -v a="$o" -v b="$t" 'BEGIN { print a / b }')"
}

compare "100 small .xls files" xls "$work/small"
# A folder of files is where a second office process per core pays.
compare "100 small .xls files, --jobs 2" xls "$work/small" --jobs 2
compare ".ods, 100,000 numbers" ods "$work/large"
