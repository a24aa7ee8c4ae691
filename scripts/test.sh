#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${J4_BUILD_DIR:-$here/build}"
"$here/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
