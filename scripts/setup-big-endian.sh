#!/usr/bin/env bash
# Prepares the big-endian run of the unit tests: the s390x cross compiler and qemu-user when
# missing, and a sysroot (build-be/sysroot, or $J4_BE_DIR/sysroot) holding the s390x builds of the
# libraries the tests link statically. The libraries' Debian packages are fetched once into
# build-be/debs and unpacked with dpkg -x, so nothing is installed for s390x on this machine.
# The sysroot is rebuilt only when missing or older than this script.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
be="${J4_BE_DIR:-$here/build-be}"
debs="$be/debs"
sysroot="$be/sysroot"
stamp="$sysroot/.complete"
arch=s390x

# Each -dev package with the runtime package its .so links point into.
packages=(libexpat1-dev libexpat1 zlib1g-dev zlib1g libmd-dev libmd0 libgtest-dev libgmock-dev
          libpng-dev libpng16-16)

sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo

missing_tools=()
command -v s390x-linux-gnu-g++ >/dev/null || missing_tools+=(g++-s390x-linux-gnu)
command -v qemu-s390x >/dev/null || missing_tools+=(qemu-user)
if ((${#missing_tools[@]})); then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing_tools[@]}"
fi

if [ -f "$stamp" ] && [ "$stamp" -nt "${BASH_SOURCE[0]}" ]; then
  exit 0
fi

# apt-get download needs the archive's s390x package lists, which only an added architecture gets.
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  $sudo dpkg --add-architecture "$arch"
fi
if ! compgen -G "/var/lib/apt/lists/*_binary-${arch}_Packages*" >/dev/null; then
  $sudo apt-get update -qq
fi

mkdir -p "$debs"
wanted=()
for p in "${packages[@]}"; do
  compgen -G "$debs/${p}_*_${arch}.deb" >/dev/null || wanted+=("$p:$arch")
done
if ((${#wanted[@]})); then
  # As root, apt would hand the download to its _apt user, who may not write here.
  (cd "$debs" && apt-get download -qq -o APT::Sandbox::User=root "${wanted[@]}")
fi

# Unpack beside the sysroot and move it in place at the end, so an interrupted run never leaves
# a half-filled sysroot that looks complete.
rm -rf "$sysroot.new"
mkdir -p "$sysroot.new"
for p in "${packages[@]}"; do
  for deb in "$debs/${p}"_*_"${arch}".deb; do
    dpkg -x "$deb" "$sysroot.new"
  done
done
touch "$sysroot.new/.complete"
rm -rf "$sysroot"
mv "$sysroot.new" "$sysroot"
