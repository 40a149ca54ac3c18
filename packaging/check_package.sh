#!/usr/bin/env bash
# Checks the built Debian package as a user meets it: unpacked into a temporary root
# (dpkg -x), the installed program answers --version without a display, rounds the
# installed samples in a dry run without changing them, the metadata validates, and
# the menu entry's Exec line opens the window with a file.
# Usage: check_package.sh PACKAGE.deb GRAB_TOOL
set -euo pipefail
deb="$1"
grab="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
# LibreOffice is recommended, never required: the program runs without it.
if dpkg-deb -f "$deb" Depends | grep -Eq 'libreoffice|libuno|(^|[ ,])ure'; then
  echo "the package depends on LibreOffice" >&2
  exit 1
fi

id=org.dunmarrow.Quillmere
for file in usr/bin/quillmere "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$id.svg" "usr/share/icons/hicolor/48x48/apps/$id.png" \
  usr/share/man/man1/quillmere.1.gz usr/share/quillmere/Splash usr/share/doc/quillmere/copyright \
  usr/share/doc/quillmere/screenshots/main-window.png usr/lib/quillmere/quillmere_libreoffice.so \
  usr/lib/quillmere/quillmere_windows.so; do
  [[ -e "$root/$file" ]] || { echo "the package lacks /$file" >&2; exit 1; }
done
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"

program="$root/usr/bin/quillmere"
version="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version)"
[[ "$version" == "quillmere $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ]] \
  || { echo "the installed program says \"$version\"" >&2; exit 1; }
echo "installed program: $version"
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help >/dev/null

samples="$root/usr/share/quillmere/Samples"
before="$(cd "$samples" && sha256sum -- *)"
"$program" round --dry-run --quiet "$samples"
"$program" round --dry-run "$samples" | tail -n 4
[[ "$(cd "$samples" && sha256sum -- *)" == "$before" ]] \
  || { echo "a dry run changed the installed samples" >&2; exit 1; }

workbook="$(mktemp -d)"
trap 'rm -rf "$root" "$workbook"' EXIT
cp "$(find "$samples" -name '*.xlsx' | head -n 1)" "$workbook/Opened with Quillmere.xlsx"
bash "$here/check_desktop_entry.sh" "$root" "$grab" "$workbook/Opened with Quillmere.xlsx"
echo "package checks passed: $(basename "$deb")"
