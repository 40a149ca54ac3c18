#!/usr/bin/env bash
# End-to-end timing of `quillmere round` on generated workbooks, side by side
# with LibreOffice's headless open-and-save of the same files and with the
# least-work floor (floor_probe: inflate, hand scan, round, libdeflate level 6)
# on one thread and on two, and the ratios between them.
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
cmake --build "$build" --target quillmere make_workbooks floor_probe -j"$(nproc)" >&2
quillmere="$build/bin/quillmere"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/books" "$work/copy" "$work/lo-out"
# A small workbook (start-up cost), the three sizes of the speed targets and five sheets of a million.
"$build/bin/make_workbooks" "$work/books" 100 10000 100000 1000000 5x1000000 >&2

# The workbooks by size, smallest first; make_workbooks names them cells-<CELLS>.xlsx
# or cells-<SHEETS>x<CELLS>.xlsx.
mapfile -t books < <(ls -S -r "$work/books"/*.xlsx)
cells_of() {
  local name; name="$(basename "$1")"
  if [[ "$name" =~ cells-([0-9]+)x([0-9]+) ]]; then echo $((BASH_REMATCH[1] * BASH_REMATCH[2]))
  elif [[ "$name" =~ cells-([0-9]+) ]]; then echo "${BASH_REMATCH[1]}"; else echo 0; fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# Runs a command; prints "seconds peak_kib cpu_seconds" (wall time to the millisecond; peak and
# user+system time from /usr/bin/time). On a loaded machine the CPU time is the steadier figure.
measure() {
  local start end
  start="$(date +%s%N)"
  /usr/bin/time -f '%M %U %S' -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" \
    || { cat "$work/stderr.txt" >&2; echo "failed: $*" >&2; return 1; }
  end="$(date +%s%N)"
  read -r peak user system <"$work/time.txt"
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') $peak" \
    "$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')"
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
  ours_s=(); ours_m=(); ours_c=(); lo_s=(); lo_m=(); floor1_s=(); floor1_c=(); floor2_s=()
  for ((i = 0; i < runs; i++)); do
    read -r s m c < <(measure "$build/bin/floor_probe" "$book" 1)
    floor1_s+=("$s"); floor1_c+=("$c")
    read -r s m c < <(measure "$build/bin/floor_probe" "$book" 2)
    floor2_s+=("$s")
    cp "$book" "$work/copy/$name"
    read -r s m c < <(measure "$quillmere" round --quiet "$work/copy/$name")
    ours_s+=("$s"); ours_m+=("$m"); ours_c+=("$c")
    cp "$book" "$work/copy/$name"
    read -r s m c < <(measure soffice "-env:UserInstallation=$lo_profile" --headless --convert-to xlsx \
      --outdir "$work/lo-out" "$work/copy/$name")
    lo_s+=("$s"); lo_m+=("$m")
  done
  cp "$book" "$work/copy/$name"
  "$quillmere" round --quiet "$work/copy/$name"
  ours="$(printf '%s\n' "${ours_s[@]}" | median)"
  lo="$(printf '%s\n' "${lo_s[@]}" | median)"
  floor1="$(printf '%s\n' "${floor1_s[@]}" | median)"
  floor2="$(printf '%s\n' "${floor2_s[@]}" | median)"
  report "quillmere round     $name" "$cells" "$ours" "$(printf '%s\n' "${ours_m[@]}" | median)"
  report "LibreOffice open+save $name" "$cells" "$lo" "$(printf '%s\n' "${lo_m[@]}" | median)"
  printf '%-44s %8s s (1 thread) %8s s (2 threads)\n' "floor       $name" "$floor1" "$floor2"
  ours_cpu="$(printf '%s\n' "${ours_c[@]}" | median)"
  floor1_cpu="$(printf '%s\n' "${floor1_c[@]}" | median)"
  printf '%-44s LibreOffice/ours %s, ours/floor %s (1 thread) %s (2 threads), CPU ours/floor %s (%s s / %s s)\n' \
    "  ratios" "$(ratio "$lo" "$ours")" "$(ratio "$ours" "$floor1")" "$(ratio "$ours" "$floor2")" \
    "$(ratio "$ours_cpu" "$floor1_cpu")" "$ours_cpu" "$floor1_cpu"
  printf '%-44s %s bytes in, %s bytes out (ours), %s bytes (LibreOffice)\n' "  sizes" \
    "$(stat -c %s "$book")" "$(stat -c %s "$work/copy/$name")" "$(stat -c %s "$work/lo-out/$name")"
done

# Several files at once: four copies of the 100 k-cell workbook.
several="$work/books/cells-100000.xlsx"
for jobs in 1 2; do
  times=()
  for ((i = 0; i < runs; i++)); do
    for n in 1 2 3 4; do cp "$several" "$work/copy/many$n.xlsx"; done
    read -r s m c < <(measure "$quillmere" round --quiet --jobs "$jobs" "$work/copy"/many?.xlsx)
    times+=("$s")
  done
  report "quillmere round --jobs $jobs, 4 x $(basename "$several")" "$(( $(cells_of "$several") * 4 ))" \
    "$(printf '%s\n' "${times[@]}" | median)" "$m"
done
