#!/usr/bin/env bash
# The main job: installs, builds, then runs the two-site demo (a relay hub and two agents).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
scripts/demo.sh build
