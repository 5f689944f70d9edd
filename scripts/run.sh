#!/usr/bin/env bash
# The main job: installs, builds, then runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
build/tamsel-sync --help
