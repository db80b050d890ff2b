#!/usr/bin/env bash
# Installs what building, running and testing Vornik Demo needs, and nothing that is already
# there. Debian 12; run as root (or with sudo available).
set -euo pipefail

# EXTRA_PACKAGES: what a target beyond the two set-up commands needs besides (e.g. make fuzz).
# shellcheck disable=SC2206
packages=(
  ${EXTRA_PACKAGES:-}
  build-essential cmake pkg-config git
  libwebkit2gtk-4.1-dev libgtk-3-dev libsqlite3-dev libbrotli-dev libcurl4-openssl-dev
  libsodium-dev libarchive-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  minisign openssl ca-certificates xvfb xauth webkit2gtk-driver xdotool x11-utils clang-format clang-tidy
  fonts-dejavu-core locales
  poppler-utils qpdf sqlite3 dpkg-dev fakeroot file lintian
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# The front end needs Node.js 20 or newer with npm.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# The end-to-end tests run the page in the Indian English locale.
if ! locale -a 2>/dev/null | grep -qix 'en_IN.utf8'; then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo localedef -i en_IN -f UTF-8 en_IN.UTF-8 || echo "warning: could not generate en_IN.UTF-8" >&2
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 20)); then
  echo "Node.js 20 or newer is needed to build the front end (found $(node --version))." >&2
  exit 1
fi
