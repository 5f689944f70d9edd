#!/usr/bin/env bash
# Checks the Debian package as an administrator would use it: builds it, installs it with
# apt-get, runs the installed programs, verifies the systemd units and removes the package.
# Needs root (apt-get); elsewhere it only builds the package.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
deb="$(scripts/paquete.sh "$dir" | tail -1)"
echo "package: $deb ($(du -h "$deb" | cut -f1))"
dpkg-deb --field "$deb" Depends
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is built but not installed"
  exit 0
fi
apt_get() { apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"; }
trap 'apt_get remove tamsel-sync >/dev/null 2>&1 || true' EXIT
apt_get install "$(realpath "$deb")" >/dev/null
tmp="$(mktemp -d)"
trap 'apt_get remove tamsel-sync >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
/usr/bin/tamsel-sync --version
/usr/bin/tamsel-hub --version
/usr/bin/tamsel-sync --help | head -3
/usr/bin/tamsel-sync --create-db "$tmp/sede.sqlite" --client 42 --branch 1 --name "Prueba"
ls /usr/share/man/man1/tamsel-sync.1* /usr/share/man/man1/tamsel-hub.1*
# A template unit is checked through one instance of it.
cp /usr/lib/systemd/user/tamsel-sync@.service "$tmp/tamsel-sync@prueba.service"
systemd-analyze verify --man=no "$tmp/tamsel-sync@prueba.service" /usr/lib/systemd/system/tamsel-hub.service
grep -qx 'Exec=/usr/libexec/tamsel-sync/iniciar-sesion' /etc/xdg/autostart/tamsel-sync.desktop
apt_get remove tamsel-sync >/dev/null
test ! -e /usr/bin/tamsel-sync
echo "package installs, runs and removes cleanly"
