#!/usr/bin/env bash
# End to end under Xvfb, as a person uses the panel: the demo server runs on a port of its own
# and scripts/run opens the panel against it. The sample user signs in through the real window
# (typed and clicked with xdotool), creates an automation and sees it listed with the others;
# then the demo stops, a setting saved meanwhile waits in the queue under the offline notice,
# and once the demo is back on the same port the change goes up by itself, the notice goes and
# the session stays. Writes screenshots of the window into the folder given as the first
# argument. The clicks are at the places the 1280 x 860 window shows these controls.
set -euo pipefail
capturas=${1:?carpeta de capturas}
cd "$(dirname "$0")/../.."
mkdir -p "$capturas"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p -m 0700 "$scratch/home" "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/home/.local/share" MARVESSA_KEYRING=1
export QT_LOGGING_RULES="marvessa.ui.info=true"
unset QT_QPA_PLATFORM

exec xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" dbus-run-session -- bash -c '
  set -euo pipefail
  capturas=$1
  build=${MARVESSA_BUILD_DIR:-build}
  log=$HOME/panel.log
  demo_log=$HOME/demo.log
  echo -n marvessa | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  openbox >/dev/null 2>&1 &
  puerto=$(python3 -c "import socket; s=socket.socket(); s.bind((\"127.0.0.1\", 0)); print(s.getsockname()[1])")
  base=http://127.0.0.1:$puerto
  demo_pid=""
  arrancar_demo() {
    "$build"/tools/servidor-demo/servidor-demo --puerto "$puerto" --registro "$demo_log" \
      >"$HOME/demo.out" 2>&1 &
    demo_pid=$!
    for _ in $(seq 1 100); do
      grep -q "escuchando" "$HOME/demo.out" 2>/dev/null && return 0
      sleep 0.1
    done
    echo "e2e: el servidor de demostración no arrancó" >&2
    cat "$HOME/demo.out" >&2
    return 1
  }
  parar_demo() {
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  }
  arrancar_demo

  QT_QPA_PLATFORM=xcb scripts/run "$base" >"$log" 2>&1 &
  panel=$!
  fin() {
    kill "$panel" 2>/dev/null || true
    pkill -P "$panel" 2>/dev/null || true
    wait "$panel" 2>/dev/null || true
    parar_demo
  }
  trap fin EXIT

  esperar() {  # a line of the panel log, within 60 s
    for _ in $(seq 1 600); do
      grep -qF "$1" "$log" && return 0
      kill -0 "$panel" 2>/dev/null || break
      sleep 0.1
    done
    echo "e2e: no llegó: $1" >&2
    cat "$log" >&2
    return 1
  }
  esperar_en_la_demo() {  # a request the demo answered, within $2 seconds
    for _ in $(seq 1 $(($2 * 10))); do
      grep -qE "$1" "$demo_log" && return 0
      sleep 0.1
    done
    echo "e2e: la demo no recibió: $1" >&2
    tail -n 30 "$demo_log" >&2
    return 1
  }
  captura() {
    xwd -id "$ventana" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$capturas/$1"
  }
  # Whether the offline notice colours the top of the window (its amber band).
  con_aviso() {
    xwd -id "$ventana" -silent | xwdtopnm 2>/dev/null | python3 -c "
import re, sys
datos = sys.stdin.buffer.read()
m = re.match(rb\"P6\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s\", datos)
ancho = int(m.group(1))
i = 3 * (2 * ancho + 255)
r, g, b = datos[m.end() + i:m.end() + i + 3]
sys.exit(0 if b < 0.85 * r else 1)
"
  }
  clic() { xdotool mousemove --window "$ventana" "$1" "$2" click 1; }
  # The demo answer of GET $1 for the sample user, read with a session of its own.
  leer() {
    token=$(curl -sf -H "Content-Type: application/json" \
      -d "{\"email\":\"demo@marvessa.ec\",\"password\":\"demo1234\"}" "$base/api/admin/auth/login" |
      python3 -c "import json, sys; print(json.load(sys.stdin)[\"token\"])")
    curl -sf -H "Authorization: Bearer $token" "$base$1"
  }

  esperar "página \"/login\""
  ventana=$(xdotool search --sync --onlyvisible --name "^Velarix" | head -1)
  xdotool windowsize "$ventana" 1280 860 windowmove "$ventana" 0 0
  xdotool windowactivate --sync "$ventana" 2>/dev/null || xdotool windowfocus --sync "$ventana"
  sleep 0.5
  # The e-mail field has the focus; Return moves on to the password, Return there signs in.
  xdotool type --delay 15 "demo@marvessa.ec"
  xdotool key Return
  xdotool type --delay 15 "demo1234"
  xdotool key Return
  esperar "página \"/dashboard\""
  sleep 2
  # The lock offers a PIN after a first sign-in: "Ahora no".
  xdotool key Escape
  sleep 0.5
  captura panel-e2e-1280x860.png

  # A new automation, listed first with the two of the sample.
  clic 113 453
  esperar "página \"/automations\""
  sleep 1
  clic 1173 48
  sleep 1.5
  clic 640 176
  xdotool type --delay 10 "Recordar la receta"
  clic 634 700
  xdotool type --delay 10 "Hola, te recordamos renovar tu receta."
  clic 729 767
  esperar_en_la_demo "^POST /api/admin/automations 200" 10
  sleep 1
  captura panel-e2e-automatizacion.png
  reglas=$(leer /api/admin/automations)
  echo "$reglas" | python3 -c "
import json, sys
nombres = [r[\"name\"] for r in json.load(sys.stdin)[\"data\"]]
assert len(nombres) == 3 and \"Recordar la receta\" in nombres, nombres
"

  # The server goes away: a setting saved meanwhile waits in the queue.
  parar_demo
  clic 86 715
  esperar "página \"/settings\""
  sleep 1.5
  clic 863 621
  xdotool key ctrl+a
  xdotool type --delay 10 "Luca"
  xdotool mousemove --window "$ventana" 1250 300
  for _ in $(seq 1 27); do xdotool click 5; done
  sleep 0.8
  clic 1158 381
  sleep 1.5
  captura panel-e2e-sin-conexion.png
  con_aviso || { echo "e2e: no se ve el aviso de sin conexión" >&2; exit 1; }

  # Back on the same port: the change goes up by itself, the notice goes, the session stays.
  arrancar_demo
  esperar_en_la_demo "^PUT /api/admin/settings 200" 60
  sleep 2
  captura panel-e2e-de-vuelta.png
  ! con_aviso || { echo "e2e: el aviso de sin conexión sigue" >&2; exit 1; }
  leer /api/admin/settings | python3 -c "
import json, sys
nombre = json.load(sys.stdin)[\"data\"][\"botNombre\"]
assert nombre == \"Luca\", nombre
"
  if [ "$(grep -c "página \"/login\"" "$log")" -ne 1 ]; then
    echo "e2e: la sesión se cerró" >&2
    cat "$log" >&2
    exit 1
  fi
  echo "e2e: regla creada, ajuste subido al volver la conexión; capturas en $capturas"
' bash "$capturas"
