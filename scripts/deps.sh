#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those missing.
# Sourced by scripts/run and scripts/test; set QUILLMERE_DEPS to the list wanted.
set -euo pipefail

QUILLMERE_BUILD_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins
  libminizip-dev libdeflate-dev libexpat1-dev zlib1g-dev libxlsxwriter-dev
  libcli11-dev libssl-dev
  fonts-liberation
  libreoffice-dev
)
# Building and checking the Debian package: icons, manual page, validators, screenshot.
QUILLMERE_PACKAGE_PACKAGES=(
  librsvg2-bin help2man gzip dpkg-dev desktop-file-utils appstream lintian
  xauth xvfb x11-utils
)
QUILLMERE_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  libreoffice-calc-nogui
  xauth xvfb
  "${QUILLMERE_PACKAGE_PACKAGES[@]}"
)

install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}" >&2
  if [[ $(id -u) -ne 0 ]]; then
    echo "Run as root (or install them yourself): apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >&2
}
