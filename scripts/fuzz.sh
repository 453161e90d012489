#!/usr/bin/env bash
# Runs the fuzz targets of tests/fuzz: each over its seed corpus (tests/fuzz/corpus/TARGET),
# then fuzzing for SECONDS more. Builds them first in build-fuzz/ with clang's fuzzer and the
# address and undefined-behaviour sanitizers.
#
#     scripts/fuzz.sh [TARGET|all] [SECONDS]      (default: all targets, 10 seconds each)
#
# New inputs the fuzzer finds go to build-fuzz/corpus/TARGET, never into the committed seeds;
# a crash leaves its input in build-fuzz/crashes/ and makes the script fail. One line per
# target says how long it ran and at what rate. Each target's output is kept in
# build-fuzz/TARGET.log, bounded: its first lines and its last (where a crash's report and
# the final figures stand), each line cut to 1,000 characters.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="${1:-all}"
seconds="${2:-10}"
build="$root/build-fuzz"
seeds="$root/tests/fuzz/corpus"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_FUZZ=ON \
  -DTESSEL_TESTS=OFF -DTESSEL_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)" >/dev/null

if [ "$which" = all ]; then
  targets=$(cd "$seeds" && ls)
else
  targets="$which"
fi

# Keeps the first $1 lines and the last $2 of its input, each cut to 1,000 characters, and
# says how many were left out between them.
bounded() {
  awk -v head="$1" -v tail="$2" '
    { line = substr($0, 1, 1000) }
    NR <= head { print line; next }
    { kept[NR % tail] = line }
    END {
      from = NR - tail + 1
      if (from <= head) from = head + 1
      else if (from > head + 1) printf "fuzz: %d lines of output left out here\n", from - head - 1
      for (i = from; i <= NR; i++) print kept[i % tail]
    }'
}

mkdir -p "$build/crashes"
status=0
for target in $targets; do
  exe="$build/tests/fuzz/$target"
  if [ ! -x "$exe" ] || [ ! -d "$seeds/$target" ]; then
    echo "fuzz: no target or no seed corpus named $target" >&2
    status=1
    continue
  fi
  # Ogg files need room for their headers and a few pages of sound.
  extra=()
  case "$target" in
    ogg_decoder_fuzz) extra=(-max_len=40000) ;;
  esac
  found="$build/corpus/$target"
  mkdir -p "$found"
  log="$build/$target.log"
  start=$(date +%s%N)
  if ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/fuzz/lsan.supp}" \
      UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
      "$exe" "${extra[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target-" "$found" "$seeds/$target" 2>&1 | bounded 100 1000 >"$log"; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  tenths=$((($(date +%s%N) - start) / 100000000))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  printf 'fuzz: %-20s %s: %s runs in %d.%d s, %s a second\n' "$target" "$result" "${runs:-?}" \
    $((tenths / 10)) $((tenths % 10)) "${rate:-?}"
  if [ "$result" = FAILED ]; then
    grep -E "ERROR|SUMMARY|check failed|runtime error|Test unit written" "$log" | head -20 >&2 || true
    echo "fuzz: the whole log is $log" >&2
  fi
done
exit "$status"
