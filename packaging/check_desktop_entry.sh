#!/usr/bin/env bash
# Starts Quillmere the way a desktop starts it from its menu entry with a file given
# ("Open with Quillmere"): the Exec line of the installed desktop file, with the
# program found on PATH and %F replaced by the file. The window must show, and its
# file list must differ from the one of a start without a file.
# Usage: check_desktop_entry.sh INSTALLED_ROOT GRAB_TOOL WORKBOOK
set -euo pipefail
root="$1"
grab="$2"
workbook="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
entry="$root/usr/share/applications/org.dunmarrow.Quillmere.desktop"
exec_line="$(sed -n 's/^Exec=//p' "$entry")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The launcher's expansion of the Exec line: %F becomes the files, nothing without files.
command_line() {
  local word
  local -a words
  read -ra words <<<"$exec_line"
  for word in "${words[@]}"; do
    if [[ "$word" == %F ]]; then
      printf '%s\n' "$@"
    else
      printf '%s\n' "$word"
    fi
  done
}
mapfile -t with_file < <(command_line "$workbook")
mapfile -t without_file < <(command_line)
export PATH="$root/usr/bin:$PATH"
bash "$here/show_window.sh" --grab "$grab" "$work/with.png" -- "${with_file[@]}"
bash "$here/show_window.sh" --grab "$grab" "$work/without.png" -- "${without_file[@]}"
if cmp -s "$work/with.png" "$work/without.png"; then
  echo "the desktop entry's Exec line opened the window without the file it was given" >&2
  exit 1
fi
echo "the desktop entry's Exec line ($exec_line) opened the window with $workbook in the list"
