#!/bin/bash
# Configures a build folder: a new one with the Ninja generator where it is installed (its
# builds with nothing to do are quick), one configured before with the generator it has.
#     scripts/configure.sh BUILD_FOLDER [CMAKE_OPTION...]
set -euo pipefail
# The tree is the one that holds this file, by its real path, as for scripts/run.sh: every
# link on the way is followed, to the file or to a folder above it, whatever it is named.
file=${BASH_SOURCE[0]}
[ ! -L "$file" ] || file=$(readlink -f "$file")
case $file in */*) here=${file%/*} ;; *) here=. ;; esac
root="$(cd -P "$here/.." && pwd)"
build=$1
shift
generator=()
[ -f "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
exec cmake -S "$root" -B "$build" "${generator[@]}" "$@"
