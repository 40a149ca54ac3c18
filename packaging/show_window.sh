#!/usr/bin/env bash
# Runs a command that opens the Quillmere window on a virtual display of its own,
# waits until the window shows, optionally writes a picture of it, then ends the
# program. The settings are fresh, with the start-up picture switched off.
# Usage: show_window.sh [--grab GRAB_TOOL OUTPUT.png] -- COMMAND [ARGUMENT...]
# Fails when the program ends, or shows no window within 30 seconds.
set -euo pipefail
if [[ "${1:-}" != --on-display ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" --on-display "$@"
fi
shift
grab=""
output=""
if [[ "${1:-}" == --grab ]]; then
  grab="$2"
  output="$3"
  shift 3
fi
[[ "${1:-}" == -- ]] && shift

work="$(mktemp -d)"
pid=""
cleanup() {
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/Dunmarrow"
printf '[General]\nShowAgain=1\n' >"$XDG_CONFIG_HOME/Dunmarrow/Quillmere.conf"

"$@" >"$work/output" 2>&1 &
pid=$!
info=""
for ((tenths = 0; tenths < 300; tenths++)); do
  if ! kill -0 "$pid" 2>/dev/null; then
    pid=""
    echo "$1 ended before its window showed:" >&2
    cat "$work/output" >&2
    exit 1
  fi
  info="$(xwininfo -name Quillmere 2>/dev/null || true)"
  grep -q IsViewable <<<"$info" && break
  info=""
  sleep 0.1
done
if [[ -z "$info" ]]; then
  echo "$1 showed no window named Quillmere within 30 seconds" >&2
  exit 1
fi
echo "$(awk '/Width:|Height:/ { printf "%s%s", sep, $2; sep = "x" }' <<<"$info") window shown by $1"
# Time to paint and to take in the files of the command line.
sleep 2
if [[ -n "$grab" ]]; then
  "$grab" "$(awk '/Window id:/ { print $4 }' <<<"$info")" "$output"
fi
