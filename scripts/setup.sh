#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fuzz targets need, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config python3 libexpat1-dev zlib1g-dev libmd-dev libpng-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev)   # the fuzz targets: clang with libFuzzer and its sanitizers
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
