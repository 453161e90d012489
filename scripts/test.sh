#!/usr/bin/env bash
# Builds everything and runs every test: all tests in build/ (window and end-to-end tests
# start their own X server through tests/tools/with_xvfb.sh), the unit and window tests
# again in build-asan/ under the address and undefined-behaviour sanitizers (leak checks off
# for the window tests: the toolkit keeps caches until exit), so that a use after free in a
# window or an event handler fails the run too, and then the fuzz targets (scripts/fuzz.sh).
# The tests that serve or ask the game port or the web port each run in a network of their
# own where this machine allows it (as root, or where user namespaces are on), side by side
# and clear of a practice game that scripts/run.sh started; elsewhere they take turns on the
# machine's own ports (see tests/CMakeLists.txt).
# Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs=$(nproc)

bash "$root/scripts/setup.sh"

# New build folders use Ninja, as scripts/run.sh makes build/ (scripts/configure.sh). Ninja is
# told to keep the compiler's dependency files, which the include wall then reads rather than
# asking the preprocessor again.
build_all() {
  local keep=()
  if grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$1/CMakeCache.txt"; then
    keep=(-- -d keepdepfile)
  fi
  cmake --build "$1" -j"$jobs" "${keep[@]}"
}
"$root/scripts/configure.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
build_all "$root/build"
"$root/scripts/configure.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON -DTESSEL_BENCH=OFF
build_all "$root/build-asan"

status=0
(cd "$root/build" && ctest --output-on-failure -j"$jobs") || status=1
(cd "$root/build-asan" && ctest -L unit --output-on-failure -j"$jobs") || status=1
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=0 ctest -L window --output-on-failure -j"$jobs") || status=1

# Fuzz stage: every fuzz target over its seed corpus, then fuzzing for a few seconds more
# (TESSEL_FUZZ_SECONDS, default 10), built with clang in build-fuzz/; a crash fails the run.
bash "$root/scripts/fuzz.sh" all "${TESSEL_FUZZ_SECONDS:-10}" || status=1

if [ "$status" -ne 0 ]; then
  echo "test: FAILED" >&2
else
  echo "test: all tests passed"
fi
exit "$status"
