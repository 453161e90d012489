#!/bin/bash
# Configures a build folder: a new one with the Ninja generator where it is installed (its
# builds with nothing to do are quick), one configured before with the generator it has.
#     scripts/configure.sh BUILD_FOLDER [CMAKE_OPTION...]
set -euo pipefail
# The tree is the folder above this file's; started through a link, the real file's.
case ${BASH_SOURCE[0]} in */*) here=${BASH_SOURCE[0]%/*} ;; *) here=. ;; esac
root="$(cd "$here/.." && pwd)"
[ "$root/scripts/configure.sh" -ef "${BASH_SOURCE[0]}" ] ||
  root="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
build=$1
shift
generator=()
[ -f "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
exec cmake -S "$root" -B "$build" "${generator[@]}" "$@"
