#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the demo need.
# With --bench it also installs the peer libraries the benchmarks compare against (libvips, libmypaint);
# the library and the tests never need those. With --docs it also installs Doxygen for `make docs`.
# Idempotent: quiet when everything is present, one `apt-get update` when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev libraw-dev libwebp-dev
  libmagickwand-6.q16-dev
  clang libclang-rt-14-dev lld
  liblua5.1-0-dev
  libinput-dev libudev-dev libsane-dev libsane1 sane-utils
  libemf2svg-dev libwmf-dev librsvg2-dev fonts-urw-base35
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg libhpdf-dev poppler-utils xvfb xclip libx11-dev libxext-dev
  liblqr-1-0-dev
  libcairo2-dev
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  python3 python3-numpy python3-pytest python3-venv python3-pip python3-setuptools python3-wheel
)
for option in "$@"; do
  case "$option" in
    --bench) PACKAGES+=(libvips-dev libmypaint-dev) ;;
    --docs) PACKAGES+=(doxygen) ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
