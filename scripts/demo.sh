#!/usr/bin/env bash
# The two-site demo: a relay hub and the agents of two sites of one business, all on
# loopback, in a temporary folder. The central server sends site 1 a delivery order for a
# new customer; site 1 creates a product and queues it for site 2. The demo waits until
# both have gone through the hub, says in plain words what each site now holds, and stops
# everything it started.
#
#   scripts/demo.sh [BUILD_DIR]      (default: build)
#   TAMSEL_DEMO_KEEP=1 keeps the temporary folder (databases and logs).
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(cd "${1:-build}" && pwd)"
hub_exe="$bin/tamsel-hub"
sync_exe="$bin/tamsel-sync"
for f in "$hub_exe" "$sync_exe"; do
  [ -x "$f" ] || { echo "demo: $f is missing; build first (scripts/build.sh)" >&2; exit 1; }
done
command -v sqlite3 >/dev/null || { echo "demo: the sqlite3 command is missing (scripts/install-deps.sh)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tamsel-demo.XXXXXX")"
# The agents' log and state files stay in the demo's folder.
export XDG_STATE_HOME="$work/estado"
pids=()
stop_all() {
  local rc=$? i
  # Agents first, then the hub, so that no agent is left talking to a hub that is gone.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [ "${TAMSEL_DEMO_KEEP:-0}" = 1 ] || [ $rc -ne 0 ]; then
    echo "Databases and logs kept in $work"
  else
    rm -rf "$work"
  fi
  exit $rc
}
trap stop_all EXIT
trap 'exit 130' INT TERM

sql() { sqlite3 -cmd ".timeout 10000" "$1" "$2"; }

# Waits up to $1 seconds for the command in the rest of the arguments to succeed.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

client="EMPRESA001"
display_args=(--headless)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  display_args=()
fi

echo "== tamsel-sync demo: one hub, two sites of the business $client =="
echo

# The hub picks a free loopback port and says which.
mkdir -p "$work/hub"
"$hub_exe" --listen 127.0.0.1:0 --db "$work/hub/hub.sqlite" >"$work/hub/hub.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q "listening on" "$work/hub/hub.log" || { cat "$work/hub/hub.log"; echo "demo: the hub did not start" >&2; exit 1; }
port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/hub/hub.log" | head -1)"
echo "Hub: listening on 127.0.0.1:$port"

# Two site databases and their configuration files.
make_site() {  # folder branch name
  mkdir -p "$work/$1"
  local id
  id="$("$sync_exe" --create-db "$work/$1/tamsel.sqlite" --client "$client" --branch "$2" --name "$3" | tail -1 | tr -d '\r')"
  printf '%s\r\nModo        NORMAL\r\n' "$work/$1/tamsel.sqlite" >"$work/$1/Acceso"
  echo "$id"
}
site1="$(make_site sede1 00001 "Sede Centro")"
site2="$(make_site sede2 00002 "Sede Norte")"
db1="$work/sede1/tamsel.sqlite"
db2="$work/sede2/tamsel.sqlite"
echo "Site 1: \"Sede Centro\", site identifier $site1"
echo "Site 2: \"Sede Norte\", site identifier $site2"
echo

# The central server's part: site 1's catalogue (a side dish and two products), then a
# delivery order for a new customer: two lines, one with a side dish, and a print request.
campos_producto() {  # code name price
  printf '"Campo1":"%s","Campo2":"%s","Campo3":"PLATOS","Campo4":"COCINA","Campo7":"0","Campo9":"%s","Campo12":"0"' "$1" "$2" "$3"
  for i in $(seq 13 21); do printf ',"Campo%s":"%s"' "$i" "$3"; done
}
cat >"$work/hub/pedido.json" <<EOF
[
 {"Destino":"$site1","Tabla":"1","Campo1":"9001","Campo2":"PAPAS A LA FRANCESA","Campo3":"1","Campo5":"ACOMPANAMIENTOS","Campo9":"Unidad"},
 {"Destino":"$site1","Tabla":"2",$(campos_producto 101 "HAMBURGUESA CLASICA" 18000)},
 {"Destino":"$site1","Tabla":"2",$(campos_producto 102 "LIMONADA NATURAL" 6000)},
 {"Destino":"$site1","Tabla":"22","Campo1":"101","Campo2":"2","Campo3":"Sin cebolla<br />Bien asada","Campo4":"Ana Gomez","Campo5":"Calle 10 # 5-20","Campo6":"3001234567","Campo7":"9001","Campo16":"0","Campo17":"52123456","Campo30":"ana@example.com"},
 {"Destino":"$site1","Tabla":"22","Campo1":"102","Campo2":"2","Campo3":"Con hielo","Campo4":"Ana Gomez","Campo5":"Calle 10 # 5-20","Campo6":"3001234567","Campo16":"0","Campo17":"52123456","Campo30":"ana@example.com"},
 {"Destino":"$site1","Tabla":"22","Campo1":"3001234567","Campo2":"Impresion Cuenta"}
]
EOF
"$hub_exe" --db "$work/hub/hub.sqlite" --inject "$work/hub/pedido.json" >>"$work/hub/inject.log" 2>&1
echo "The central server sends site 1 a delivery order for a new customer, Ana Gomez:"
echo "  2 x HAMBURGUESA CLASICA with a side dish of PAPAS A LA FRANCESA, 2 x LIMONADA NATURAL,"
echo "  and a request to print her bill."

# Site 1's point-of-sale program creates a product and queues it for site 2.
columnas="Servicio, Tabla, Origen, Destino, Funcion, Enviado"
valores="2, 2, '$site1', '$site2', 'A', 0"
i=1
for v in 205 "ENSALADA DE LA CASA" ENSALADAS COCINA "" "" 0 "" 15500 "" "" 0 15500 15500 15500 15500 15500 15500 15500 15500 15500; do
  columnas+=", Campo$i"; valores+=", '$v'"; i=$((i + 1))
done
sql "$db1" "INSERT INTO COMUNICACIONES ($columnas) VALUES ($valores);"
echo "Site 1 creates the product 205 \"ENSALADA DE LA CASA\" (15500) and queues it for site 2."
echo

# The two agents.
for n in 1 2; do
  "$sync_exe" --config-dir "$work/sede$n" --server "127.0.0.1:$port" "${display_args[@]}" --tick-ms 100 \
    >"$work/sede$n/agent.log" 2>&1 &
  pids+=($!)
done
echo "Agents of both sites running${display_args:+ (headless)}; waiting for the records to go through the hub..."

pending() { sql "$work/hub/hub.sqlite" "SELECT count(*) FROM REGISTROS WHERE Pendiente = 1;"; }
done_site1() {
  [ "$(sql "$db1" "SELECT count(*) FROM COMANDAS WHERE Concepto = 'Ventas';")" = 2 ] &&
    [ "$(sql "$db1" "SELECT count(*) FROM COMANDAS WHERE NombreProducto = 'Impresion Cuenta';")" = 1 ]
}
done_site2() { [ "$(sql "$db2" "SELECT count(*) FROM Productos WHERE CodigoAB = '205';")" = 1 ]; }
settled() { done_site1 && done_site2 && [ "$(pending)" = 0 ]; }
if ! wait_for 60 settled; then
  echo "demo: the records did not arrive within 60 seconds. Last lines of the logs:" >&2
  tail -n 5 "$work/hub/hub.log" "$work/sede1/agent.log" "$work/sede2/agent.log" >&2
  exit 1
fi
echo

echo "What site 1 (\"Sede Centro\") now holds:"
mesa="$(sql "$db1" "SELECT min(idmesa) FROM COMANDAS WHERE Concepto = 'Ventas';")"
sql "$db1" "SELECT trim(ClienteNombre), trim(ClienteTelefono), trim(ClienteDireccion) FROM COMANDAS WHERE Concepto = 'Ventas' LIMIT 1;" |
  while IFS='|' read -r nombre tel dir; do
    echo "  An open delivery account for $nombre (telephone $tel, $dir) on table $mesa:"
  done
sql "$db1" "SELECT printf('%g', -cantidad), nombreproducto, printf('%g', valor), IDCOMANDA FROM COMANDAS WHERE Concepto = 'Ventas' ORDER BY IDCOMANDA;" |
  while IFS='|' read -r cant prod valor idc; do
    side="$(sql "$db1" "SELECT group_concat(ACOMPANAMIENTO, ', ') FROM ACOMPANAMIENTOS WHERE IDCOMANDA = $idc;")"
    echo "    - $cant x $prod, $valor${side:+, with $side}"
  done
echo "  Total of the account: $(sql "$db1" "SELECT printf('%g', sum(valor)) FROM COMANDAS WHERE Concepto = 'Ventas' AND idmesa = '$mesa';")"
echo "  A print request for table $(sql "$db1" "SELECT idmesa FROM COMANDAS WHERE NombreProducto = 'Impresion Cuenta';"), waiting for the point-of-sale program."
echo "  The new customer: $(sql "$db1" "SELECT count(*) FROM TERCEROS WHERE Telefono1 = '3001234567';") record for telephone 3001234567."
echo
echo "What site 2 (\"Sede Norte\") now holds:"
sql "$db2" "SELECT CodigoAB, NombreProducto, PrecioUnidad FROM Productos WHERE CodigoAB = '205';" |
  while IFS='|' read -r cod nom precio; do
    echo "  The product $cod \"$nom\" at $precio, created at site 1."
  done
echo
echo "The hub: nothing pending for either site; $(sql "$work/hub/hub.sqlite" "SELECT count(*) FROM REGISTROS WHERE Pendiente = 0;") record(s) kept for the central server"
echo "  (row images of what site 1 booked: the customer, the order lines and the side dish)."
echo
echo "Stopping the hub and the agents."
