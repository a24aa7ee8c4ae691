#!/bin/sh
# bench/effect_state_instructions.sh: instructions per pixel of every effect state of
# effect_state_bench, counted by valgrind's callgrind (one run per state, the drawing call
# only). Usage: bench/effect_state_instructions.sh <build dir> [filter]; prints
# "<benchmark> <instructions per state> <instructions per pixel>", slowest first.
set -eu
bench="$1/bench/effect_state_bench"
filter="${2:-.}"
pixels=16384   # 64 x 256
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$bench" --benchmark_list_tests --benchmark_filter="$filter" | while read -r name; do
    pattern=$(printf '%s' "$name" | sed 's/[()]/\\&/g')
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$bench" --benchmark_filter="^$pattern\$" \
        --benchmark_min_time=0.01 >/dev/null 2>&1
    # The inclusive cost of the drawing call and how many times it ran.
    callgrind_annotate --inclusive=yes --tree=caller "$out/cg" 2>/dev/null |
        awk -v name="$name" -v pixels="$pixels" '
            / < .*EffectState/ { match($0, /\([0-9]+x\)/); last = substr($0, RSTART + 1, RLENGTH - 3) }
            / \* .*CEffect::DoEffect/ { gsub(",", "", $1); ir = $1; calls = last }
            END { if (calls > 0) printf "%s %d %.1f\n", name, ir / calls, ir / calls / pixels }'
done | sort -k3 -n -r
