#!/usr/bin/env bash
# Sets up the machine, builds Release and starts the program with the given
# arguments (at most one path: a project to open or a plan to import).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
if [[ -x "$root/build/varnoke-app/varnoke" ]]; then
  exec "$root/build/varnoke-app/varnoke" "$@"
fi
echo "The graphical program is not built yet: only the libraries and their tests exist so far." >&2
exit 1
