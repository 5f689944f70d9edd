#!/usr/bin/env bash
# Runs the load generator against real hubs on loopback and tears everything down after:
#   bench/carga_hub.sh BUILD_DIR ENGINE HUBS SITES [SECONDS]
#     ENGINE sqlite | postgresql; HUBS 1 or more (PostgreSQL only for more than one)
# PostgreSQL runs as a throwaway cluster in a temporary folder (as the "postgres" user when
# run as root), listening on 127.0.0.1 only, with its durability settings left at their
# defaults. The hubs' request log goes to files in the same folder.
set -euo pipefail
build="${1:?build folder}"; motor="${2:?sqlite or postgresql}"; hubs="${3:?hubs}"; sitios="${4:?sites}"; segundos="${5:-60}"
build="$(cd "$build" && pwd)"
tmp="$(mktemp -d /tmp/tamsel-carga-XXXXXX)"
pids=()
pgbin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
como_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
limpiar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -d "$tmp/data" ] && como_pg "$pgbin/pg_ctl" stop -m fast -D "$tmp/data" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap limpiar EXIT
puerto_libre() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

if [ "$motor" = postgresql ]; then
  [ "$(id -u)" -eq 0 ] && chown postgres "$tmp"
  como_pg "$pgbin/initdb" -D "$tmp/data" -U postgres -A trust -E UTF8 --locale=C >/dev/null
  pgport="$(puerto_libre)"
  como_pg "$pgbin/pg_ctl" start -w -D "$tmp/data" -l "$tmp/pg.log" \
    -o "-c listen_addresses=127.0.0.1 -p $pgport -k $tmp -c max_connections=50" >/dev/null
  db="postgresql://postgres@127.0.0.1:$pgport/postgres"
else
  [ "$hubs" -eq 1 ] || { echo "several hubs need PostgreSQL" >&2; exit 2; }
  db="$tmp/hub.sqlite"
fi

args=()
for i in $(seq 1 "$hubs"); do
  p="$(puerto_libre)"
  "$build/tamsel-hub" --listen "127.0.0.1:$p" --db "$db" >"$tmp/hub$i.log" 2>&1 &
  pids+=($!)
  args+=(--hub "127.0.0.1:$p")
  for _ in $(seq 1 50); do grep -q "listening on" "$tmp/hub$i.log" && break; sleep 0.1; done
done
echo "== $motor, $hubs hub(s), $sitios sites, ${segundos}s; load before: $(uptime | sed 's/.*load average: //')"
rc=0
"$build/bench/bench_carga_hub" "${args[@]}" --sites "$sitios" --seconds "$segundos" || rc=$?
echo "load after: $(uptime | sed 's/.*load average: //')"
exit $rc
