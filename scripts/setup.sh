#!/usr/bin/env bash
# Installs every build and test dependency from Debian packages, when missing. With --bench, also
# the open peers the side-by-side benchmark scripts run beside ours (bench/*_side_by_side.sh):
# OpenAL Soft, speexdsp and soxr with their headers; the tests do not need them.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libfftw3-dev
  libcairo2-dev libfontconfig-dev fonts-dejavu-core
  libpng-dev libjpeg-dev
  ffmpeg sox
  python3 python3-cairo python3-pil
)
optional=(ccache)
if [ "${1:-}" = "--bench" ]; then
  packages+=(libopenal-dev libspeexdsp-dev libsoxr-dev)
fi

missing=()
for p in "${packages[@]}" "${optional[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all dependencies present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
# ccache only speeds up rebuilds; carry on without it.
$SUDO apt-get install -y -q --no-install-recommends "${optional[@]}" || true
echo "setup: done"
