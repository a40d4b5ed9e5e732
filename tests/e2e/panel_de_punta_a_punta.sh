#!/usr/bin/env bash
# End to end under Xvfb: scripts/run opens the panel against the demo server, the sample user
# signs in through the real window (typed with xdotool) and the dashboard route is reached.
# Writes a screenshot of the window at 1280x720 into the folder given as the first argument.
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

exec xvfb-run -a -s "-screen 0 1280x720x24 -dpi 96" dbus-run-session -- bash -c '
  set -euo pipefail
  capturas=$1
  log=$HOME/panel.log
  echo -n marvessa | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  QT_QPA_PLATFORM=xcb scripts/run >"$log" 2>&1 &
  panel=$!
  fin() {
    kill "$panel" 2>/dev/null || true
    pkill -P "$panel" 2>/dev/null || true
    wait "$panel" 2>/dev/null || true
  }
  trap fin EXIT

  esperar() {  # a line of the log, within 60 s
    for _ in $(seq 1 600); do
      grep -qF "$1" "$log" && return 0
      kill -0 "$panel" 2>/dev/null || break
      sleep 0.1
    done
    echo "e2e: no llegó: $1" >&2
    cat "$log" >&2
    return 1
  }

  esperar "página \"/login\""
  ventana=$(xdotool search --sync --onlyvisible --name "^Velarix" | head -1)
  xdotool windowsize "$ventana" 1280 720 windowmove "$ventana" 0 0
  xdotool windowactivate --sync "$ventana" 2>/dev/null || xdotool windowfocus --sync "$ventana"
  sleep 0.5
  # The e-mail field has the focus; Return moves on to the password, Return there signs in.
  xdotool type --delay 15 "demo@marvessa.ec"
  xdotool key Return
  xdotool type --delay 15 "demo1234"
  xdotool key Return
  esperar "página \"/dashboard\""
  sleep 1
  xwd -id "$ventana" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$capturas/panel-e2e-1280x720.png"
  echo "e2e: panel en /dashboard; captura en $capturas/panel-e2e-1280x720.png"
' bash "$capturas"
