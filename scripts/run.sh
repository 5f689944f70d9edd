#!/usr/bin/env bash
# The main job: installs what is missing, builds the two programs the demo needs (progress
# on one line) and runs the two-site demo (a relay hub and two agents).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
inicio=$(date +%s)
registro="$(mktemp "${TMPDIR:-/tmp}/tamsel-build.XXXXXX")"
trap 'rm -f "$registro"' EXIT
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$registro" 2>&1 || { cat "$registro"; exit 1; }
# Build progress as one line that updates in place; the whole output only if the build fails.
if ! cmake --build build --target programas -j"$(nproc)" 2>&1 | tee -a "$registro" |
  awk '/^\[ *[0-9]+%\]/ { match($0, /[0-9]+%/); printf "\rBuilding tamsel-sync and tamsel-hub: %4s", substr($0, RSTART, RLENGTH); fflush() }
       END { printf "\rBuilding tamsel-sync and tamsel-hub: done\n" }'; then
  echo
  tail -n 60 "$registro"
  echo "run: the build failed" >&2
  exit 1
fi
echo "Built in $(( $(date +%s) - inicio )) s."
echo
scripts/demo.sh build
