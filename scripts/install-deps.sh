#!/usr/bin/env bash
# Installs with apt-get (as root) everything the project needs on a fresh Debian 12 machine,
# skipping what is already there.
set -euo pipefail
paquetes=(
  build-essential cmake ccache pkg-config clang
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3 libargon2-dev openssl chromium
  libpq-dev postgresql-15
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  xvfb xauth x11-apps imagemagick trayer
  python3
  dpkg-dev file systemd
)
faltan=()
for p in "${paquetes[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltan+=("$p")
done
if [ ${#faltan[@]} -gt 0 ]; then
  echo "Installing: ${faltan[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${faltan[@]}"
else
  echo "All dependencies are installed."
fi
