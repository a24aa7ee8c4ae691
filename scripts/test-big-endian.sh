#!/usr/bin/env bash
# Builds the unit tests for s390x (big-endian) in build-be/build (or $J4_BE_DIR/build) and runs
# them under qemu-s390x through ctest. Exits non-zero when any build step or test fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
be="${J4_BE_DIR:-$here/build-be}"
build="$be/build"
jobs="$(nproc)"

J4_BE_DIR="$be" "$here/scripts/setup-big-endian.sh"

# -O1 without -g: qemu runs optimised code faster, and the static links stay small.
# Debug keeps assert() and everything else the host's Debug build checks.
cmake -S "$here" -B "$build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$here/cmake/s390x-toolchain.cmake" \
      -DJ4_S390X_SYSROOT="$be/sysroot" \
      -DJ4_UNIT_TESTS_ONLY=ON \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-O1 >/dev/null
cmake --build "$build" -j "$jobs"
echo "Running the unit tests big-endian (s390x under qemu)"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
