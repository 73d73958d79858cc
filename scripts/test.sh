#!/usr/bin/env bash
# Sets up the machine, builds and runs every test: first a Release tree, then
# the same suite under AddressSanitizer + UndefinedBehaviorSanitizer.
# VARNOKE_SKIP_SANITIZE=1 runs the Release tree only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc 2>/dev/null || echo 2)

run_ctest() {
  local dir=$1
  # GUI tests need a display; xvfb-run gives the whole run one.
  if command -v xvfb-run > /dev/null && [[ -z "${DISPLAY:-}" ]]; then
    xvfb-run -a -s "-screen 0 1600x1000x24" ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$jobs"
  else
    ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$jobs"
  fi
}

echo "== Release build"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
run_ctest "$root/build"

if [[ "${VARNOKE_SKIP_SANITIZE:-0}" != 1 ]]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
  "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNOKE_SANITIZE=ON -DVARNOKE_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest "$root/build-asan"
fi
