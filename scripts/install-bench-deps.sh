#!/usr/bin/env bash
# Installs the peer libraries the benchmarks compare against (libvips). Only the benchmarks
# use them; the library and the tests never need them.
# Idempotent: quiet when everything is present, one `apt-get update` when something is missing.
set -euo pipefail

PACKAGES=(
  libvips-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "install-bench-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
