#!/usr/bin/env bash
# Runs the load generator against real hubs on loopback and tears everything down after:
#   bench/carga_hub.sh BUILD_DIR ENGINE HUBS SITES [SECONDS]
#     ENGINE sqlite | postgresql; HUBS 1 or more (PostgreSQL only for more than one)
# PostgreSQL runs as a throwaway cluster in a temporary folder (as the "postgres" user when
# run as root), listening on 127.0.0.1 only, with its durability settings left at their
# defaults. The hubs' request log goes to files in the same folder. At the end it prints the
# CPU time each hub and the PostgreSQL server processes took (the generator prints its own).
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
# CPU seconds (user + system) of a live process, from /proc.
cpu() { awk -v t="$(getconf CLK_TCK)" '{ printf "%.1f", ($14 + $15) / t }' "/proc/$1/stat" 2>/dev/null || echo "?"; }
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
  "$build/tamsel-hub" --listen "127.0.0.1:$p" --db "$db" ${HUB_OPCIONES:-} >"$tmp/hub$i.log" 2>&1 &
  pids+=($!)
  args+=(--hub "127.0.0.1:$p")
  for _ in $(seq 1 50); do grep -q "listening on" "$tmp/hub$i.log" && break; sleep 0.1; done
done
echo "== $motor, $hubs hub(s), $sitios sites, ${segundos}s; load before: $(uptime | sed 's/.*load average: //')"
rc=0
"$build/bench/bench_carga_hub" "${args[@]}" --sites "$sitios" --seconds "$segundos" || rc=$?
for i in "${!pids[@]}"; do
  # The hub's own time per request (from accepting the connection to answering), from its log.
  propio="$(sed -n 's/.*(\([0-9]*\) ms)$/\1/p' "$tmp/hub$((i + 1)).log" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR) printf "p50 %d / p99 %d / max %d ms", v[int(NR * 0.5) + 1], v[int(NR * 0.99) + 1], v[NR] }')"
  echo "hub $((i + 1)) CPU $(cpu "${pids[$i]}") s; own time per request $propio"
done
if [ -f "$tmp/data/postmaster.pid" ]; then
  # The server and its live backends (the hubs' connections) plus the processes that ended.
  pm="$(head -1 "$tmp/data/postmaster.pid")"
  total="$(awk -v t="$(getconf CLK_TCK)" '{ s += $14 + $15 + $16 + $17 } END { printf "%.1f", s / t }' \
    "/proc/$pm/stat" $(for c in $(pgrep -P "$pm"); do echo "/proc/$c/stat"; done) 2>/dev/null)"
  echo "PostgreSQL CPU $total s"
fi
echo "load after: $(uptime | sed 's/.*load average: //')"
exit $rc
