#!/usr/bin/env bash
# Writes the manual page from the program's own help texts, so that it never drifts
# from them: help2man formats "quillmere --help", and each command that help lists
# under "Commands:" gets a section of its own from "quillmere COMMAND --help".
# Usage: make_manpage.sh PROGRAM EXTRA.h2m OUTPUT.1
set -euo pipefail
program="$1"
extra="$2"
output="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Roff for one command's help: headings as sub-sections, "  NAME  text" rows as tagged
# paragraphs (a long NAME has its text on the next, deeper indented line), the rest as
# text; backslashes, hyphens and leading dots escaped.
command_section() {
  "$program" "$1" --help | awk -v name="$1" '
    function roff(text) {
      gsub(/\\/, "\\e", text); gsub(/-/, "\\-", text)
      if (text ~ /^[.'\'']/) text = "\\&" text
      return text
    }
    BEGIN { printf "[COMMAND %s]\n", toupper(name) }
    /^$/ { next }
    /^[^ ].*:$/ { printf ".SS %s\n", roff(substr($0, 1, length($0) - 1)); next }
    /^Usage: / { printf ".PP\n.B %s\n", roff(substr($0, 8)); next }
    /^  [^ ]/ {
      if (match($0, /[^ ]  +[^ ]/)) {
        tag = substr($0, 3, RSTART - 2); text = substr($0, RSTART + 1); sub(/^ +/, "", text)
        printf ".TP\n.B %s\n%s\n", roff(tag), roff(text)
      } else {
        printf ".TP\n.B %s\n", roff(substr($0, 3))
      }
      next
    }
    /^   / { line = $0; sub(/^ +/, "", line); print roff(line); next }
    { printf ".PP\n%s\n", roff($0) }'
}

mapfile -t commands < <("$program" --help | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { exit }')
{
  for command in "${commands[@]}"; do
    command_section "$command"
    echo
  done
  cat "$extra"
} >"$work/include.h2m"

help2man --no-info --section=1 --name="round the numbers in spreadsheet workbooks to significant digits" \
  --include="$work/include.h2m" --output="$work/page.1" "$program"
mv "$work/page.1" "$output"
