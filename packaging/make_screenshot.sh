#!/usr/bin/env bash
# Takes the screenshot of the main window that the AppStream metadata shows: the
# window opened with the sample workbooks, listed from a short neutral folder.
# Usage: make_screenshot.sh PROGRAM GRAB_TOOL SAMPLES_FOLDER OUTPUT.png
set -euo pipefail
program="$1"
grab="$2"
samples="$3"
output="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
folder="$(mktemp -d /tmp/Workbooks.XXXX)"
trap 'rm -rf "$folder"' EXIT
cp "$samples"/*.xlsx "$folder/"
mkdir -p "$(dirname "$output")"
bash "$here/show_window.sh" --grab "$grab" "$output" -- "$program" "$folder"
echo "wrote $output"
