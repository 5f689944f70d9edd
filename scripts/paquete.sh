#!/usr/bin/env bash
# Builds the Debian package tamsel-sync_VERSION_ARCH.deb in the build folder ($1, default
# build/) and prints its path. The programs are configured for /usr.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
cmake -S . -B "$dir" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" --target programas -j"$(nproc)" >/dev/null
(cd "$dir" && rm -f tamsel-sync_*.deb && cpack -G DEB >/dev/null)
ls "$dir"/tamsel-sync_*.deb
