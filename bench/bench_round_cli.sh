#!/usr/bin/env bash
# End-to-end timing of `quillmere round` on generated workbooks, side by side
# with LibreOffice's headless open-and-save of the same files.
#
#   bench/bench_round_cli.sh [RUNS]
#
# Builds a Release build with benchmarks in build/bench (or $QUILLMERE_BENCH_BUILD),
# generates the workbooks with make_workbooks, and prints for each measurement
# the median wall time, cells per second and peak memory of RUNS runs (default 3),
# the runs of the two tools interleaved. Every run works on a fresh copy.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-3}"
build="${QUILLMERE_BENCH_BUILD:-$root/build/bench}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_BUILD_BENCH=ON -DQUILLMERE_BUILD_TESTS=OFF >&2
cmake --build "$build" --target quillmere make_workbooks -j"$(nproc)" >&2
quillmere="$build/bin/quillmere"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/books" "$work/copy" "$work/lo-out"
# A small workbook (start-up cost) and the three sizes of the speed targets.
"$build/bin/make_workbooks" "$work/books" 100 10000 100000 1000000 >&2

# The workbooks by size, smallest first; make_workbooks names them cells-<CELLS>.xlsx.
mapfile -t books < <(ls -S -r "$work/books"/*.xlsx)
cells_of() {
  local name; name="$(basename "$1")"
  if [[ "$name" =~ cells-([0-9]+) ]]; then echo "${BASH_REMATCH[1]}"; else echo 0; fi
}

# Runs a command; prints "seconds peak_kib" (wall time to the millisecond, peak from /usr/bin/time).
measure() {
  local start end
  start="$(date +%s%N)"
  /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" \
    || { cat "$work/stderr.txt" >&2; echo "failed: $*" >&2; return 1; }
  end="$(date +%s%N)"
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') $(cat "$work/time.txt")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

report() { # label cells seconds... / peaks...
  local label="$1" cells="$2" seconds="$3" peak="$4"
  local rate="-"
  if [[ "$cells" != 0 ]]; then
    rate="$(awk -v c="$cells" -v s="$seconds" 'BEGIN { if (s > 0) printf "%.0f", c / s; else print "-" }')"
  fi
  printf '%-44s %8s s %12s cells/s %8s MB\n' "$label" "$seconds" "$rate" "$(awk -v k="$peak" 'BEGIN { printf "%.0f", k / 1024 }')"
}

lo_profile="file://$work/lo-profile"
for book in "${books[@]}"; do
  name="$(basename "$book")"
  cells="$(cells_of "$book")"
  ours_s=(); ours_m=(); lo_s=(); lo_m=()
  for ((i = 0; i < runs; i++)); do
    cp "$book" "$work/copy/$name"
    read -r s m < <(measure "$quillmere" round --quiet "$work/copy/$name")
    ours_s+=("$s"); ours_m+=("$m")
    cp "$book" "$work/copy/$name"
    read -r s m < <(measure soffice "-env:UserInstallation=$lo_profile" --headless --convert-to xlsx \
      --outdir "$work/lo-out" "$work/copy/$name")
    lo_s+=("$s"); lo_m+=("$m")
  done
  cp "$book" "$work/copy/$name"
  "$quillmere" round --quiet "$work/copy/$name"
  report "quillmere round     $name" "$cells" "$(printf '%s\n' "${ours_s[@]}" | median)" \
    "$(printf '%s\n' "${ours_m[@]}" | median)"
  report "LibreOffice open+save $name" "$cells" "$(printf '%s\n' "${lo_s[@]}" | median)" \
    "$(printf '%s\n' "${lo_m[@]}" | median)"
  printf '%-44s %s bytes in, %s bytes out (ours), %s bytes (LibreOffice)\n' "  sizes" \
    "$(stat -c %s "$book")" "$(stat -c %s "$work/copy/$name")" "$(stat -c %s "$work/lo-out/$name")"
done

# Several files at once: the largest workbook below a million cells, four copies.
several="${books[$(( ${#books[@]} > 1 ? ${#books[@]} - 2 : 0 ))]}"
for jobs in 1 2; do
  times=()
  for ((i = 0; i < runs; i++)); do
    for n in 1 2 3 4; do cp "$several" "$work/copy/many$n.xlsx"; done
    read -r s m < <(measure "$quillmere" round --quiet --jobs "$jobs" "$work/copy"/many?.xlsx)
    times+=("$s")
  done
  report "quillmere round --jobs $jobs, 4 x $(basename "$several")" "$(( $(cells_of "$several") * 4 ))" \
    "$(printf '%s\n' "${times[@]}" | median)" "$m"
done
