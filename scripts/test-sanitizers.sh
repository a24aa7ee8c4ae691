#!/usr/bin/env bash
# The sanitizer legs: every test built and run with AddressSanitizer and UndefinedBehaviorSanitizer
# (leak detection on), then with ThreadSanitizer. Any report halts its program, so it fails its
# test. Build trees: build-asan/ and build-tsan/ (or under $J4_SANITIZER_DIR).
# Usage: scripts/test-sanitizers.sh [address|thread]...   (both legs when none is named)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
root="${J4_SANITIZER_DIR:-$here}"
jobs="$(nproc)"
"$here/scripts/setup.sh"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

run_leg() {
  local name="$1" sanitize="$2" build="$root/build-$1"
  echo "Sanitizer leg '$name': building with -fsanitize=$sanitize"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DJ4_SANITIZE="$sanitize" >/dev/null
  cmake --build "$build" -j "$jobs"
  echo "Sanitizer leg '$name': running every test"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

legs=("$@")
((${#legs[@]})) || legs=(address thread)
for leg in "${legs[@]}"; do
  case "$leg" in
    address) run_leg asan address,undefined ;;
    thread) run_leg tsan thread ;;
    *) echo "test-sanitizers.sh: unknown leg '$leg' (address or thread)" >&2; exit 2 ;;
  esac
done
