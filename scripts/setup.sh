#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are missing.
# Runs apt-get update only when something has to be installed. It says in two lines what
# it installs; the package manager's own output (hundreds of lines on a fresh machine) goes
# to build/setup-packages.log, and is shown only when the installation fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
missing=()
while read -r pkg; do
  case "$pkg" in ''|'#'*) continue ;; esac
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < "$here/packages.txt"
if [ ${#missing[@]} -gt 0 ]; then
  if [ ${#missing[@]} -le 4 ]; then
    what="${missing[*]}"
  else
    what="${#missing[@]} Debian packages (compilers, libraries and test tools, listed in scripts/packages.txt)"
  fi
  log="$root/build/setup-packages.log"
  mkdir -p "$root/build"
  echo "setup: installing $what; this may take a few minutes."
  echo "setup: the package manager's output goes to $log"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # The output goes to the log, where no question could be seen: none is asked (sudo
  # would drop the setting from the environment, so it is given on the command line).
  apt=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  if ! { "${apt[@]}" update -qq && "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"; } \
       >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: installing the packages failed; the output above is kept in $log" >&2
    exit 1
  fi
fi
