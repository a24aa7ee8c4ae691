#!/usr/bin/env bash
# The fuzz leg: builds every fuzz target of fuzz/ with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ (or $J4_FUZZ_DIR), then runs each for a bounded time
# ($J4_FUZZ_SECONDS, 60 by default), as many at once as there are processors, each on a copy of its
# committed corpus (fuzz/corpus/<name>/; new inputs go to the copy, never into the repository).
# Any report (a crash, a leak, undefined behaviour, an input over 10 s, over 2 GB of memory) fails the
# target: its output and the input that caused it are printed, and the script exits non-zero.
# One line per target (name, inputs run, seconds, result), then a closing line.
# Usage: scripts/fuzz.sh [TARGET]...   (every target when none is named; TARGET as z40_stream_fuzz)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${J4_FUZZ_DIR:-$here/build-fuzz}"
seconds="${J4_FUZZ_SECONDS:-60}"
jobs="$(nproc)"
"$here/scripts/setup.sh"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in "$here"/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

echo "Fuzz leg: building ${#targets[@]} targets in $build"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DJ4_FUZZ=ON -DJ4_UNIT_TESTS_ONLY=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# A fresh work area per run (the previous run's goes): corpus copies, crash files and logs. The
# targets' flash images go to memory where there is a /dev/shm: each flash write is synced, and a
# disk's syncs would slow the targets that write flash a hundredfold.
rm -rf "$build/runs"
mkdir -p "$build/runs"
work="$(mktemp -d "$build/runs/run.XXXXXX")"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  J4_FUZZ_TMPDIR="$(mktemp -d /dev/shm/j4-fuzz.XXXXXX)"
else
  J4_FUZZ_TMPDIR="$work/tmp"
  mkdir -p "$J4_FUZZ_TMPDIR"
fi
export J4_FUZZ_TMPDIR
trap 'rm -rf "$J4_FUZZ_TMPDIR"' EXIT
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# Runs one target; its log is $work/NAME.log, its crash files go to $work/NAME/.
run_target() {
  local target="$1" name="${1%_fuzz}"
  local corpus="$work/$name/corpus"
  mkdir -p "$corpus"
  if [ -d "$here/fuzz/corpus/$name" ]; then
    cp -R "$here/fuzz/corpus/$name/." "$corpus/"
  fi
  local rc=0
  # The outer limit only catches a target that libFuzzer's own limits did not stop.
  timeout --kill-after=10 $((seconds + 120)) "$build/fuzz/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -close_fd_mask=1 -artifact_prefix="$work/$name/" "$corpus" >"$work/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$work/$name.rc"
}

started=$SECONDS
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do
    wait -n || true
  done
  run_target "$target" &
done
wait || true

failed=0
passed=0
for target in "${targets[@]}"; do
  name="${target%_fuzz}"
  rc="$(cat "$work/$name.rc" 2>/dev/null || echo 1)"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -n 1)"
  took="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/$name.log" | tail -n 1)"
  crashes=("$work/$name"/crash-* "$work/$name"/leak-* "$work/$name"/timeout-* "$work/$name"/oom-*)
  found=()
  for f in "${crashes[@]}"; do
    [ -e "$f" ] && found+=("$f")
  done
  if [ "$rc" = 0 ] && ((${#found[@]} == 0)); then
    result=ok
    passed=$((passed + 1))
  else
    result="FAILED (exit $rc)"
    failed=$((failed + 1))
  fi
  printf '%-20s %10s inputs %5s s  %s\n' "$target" "${execs:-?}" "${took:-?}" "$result"
  if [ "$result" != ok ]; then
    echo "---- $target: output"
    cat "$work/$name.log"
    for f in "${found[@]}"; do
      echo "---- $target: the input that failed it: $f ($(wc -c <"$f") bytes)"
      od -A d -t x1 -v "$f" | head -n 64
    done
    echo "---- $target: end"
  fi
done
echo "Fuzz leg: ${#targets[@]} targets in $((SECONDS - started)) s; work area $work"
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
