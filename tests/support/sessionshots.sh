#!/usr/bin/env bash
# Pictures of the device-session dialogs of the real program, for people to look at: starts the
# simulated rebreather (vy-devicesim, colour rig), runs the program under Xvfb with the
# simulator's port named in VY_EXTRA_SERIAL_PORTS and remembered as the connection's port, opens
# the connection dialog from the tool bar, the device status and clock dialogs from it, starts a
# search, and saves each window as a PNG. A sealed HOME keeps the user's settings out of it.
#
#   tests/support/sessionshots.sh BUILD_DIR OUTPUT_DIR
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)" out="$(mkdir -p "$2" && cd "$2" && pwd)"

if [ -z "${VY_SHOTS_INNER:-}" ]; then
    sandbox=$(mktemp -d)
    trap 'rm -rf "$sandbox"' EXIT
    export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data"
    export XDG_CACHE_HOME="$sandbox/cache" TZ=UTC
    mkdir -p "$HOME" "$XDG_CONFIG_HOME/Vy" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    "$build/tools/devicesim/vy-devicesim" "$root/tools/devicesim/scenarios/colour-rig.scn" \
        >"$sandbox/sim.out" &
    simulator=$!
    for _ in $(seq 100); do [ -s "$sandbox/sim.out" ] && break; sleep 0.1; done
    port=$(head -1 "$sandbox/sim.out")
    printf '[Settings]\nConnect\\Com%%20Port=%s\nConnect\\Com%%20Port%%20Name=%s\n' \
        "$port" "$port" >"$XDG_CONFIG_HOME/Vy/VyLumiVane.conf"
    VY_EXTRA_SERIAL_PORTS="$port" VY_SHOTS_INNER=1 \
        xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$0" "$build" "$out"
    status=$?
    kill "$simulator"
    wait "$simulator" 2>/dev/null
    exit "$status"
fi

xw="$root/tests/support/xwindow.py"
main="Vy LumiVane v2.0.6.1"
connect="Vy Tetherly"
# Saves the window with this title, cut from a picture of the whole screen.
shot() { # shot NAME TITLE
    import -window root "$out/screen.png"
    read -r x y w h < <(python3 "$xw" geometry "$2")
    convert "$out/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$1.png"
    rm -f "$out/screen.png"
    echo "sessionshots: $out/$1.png"
}
# Buttons by their place in their windows (the forms' sizes are fixed at first show).
click() { python3 "$xw" click "$@"; }

QT_QPA_PLATFORM=xcb "$build/app/VyLumiVane" >"$HOME/program.log" 2>&1 &
program=$!
python3 "$xw" wait "$main" 60 || { echo "sessionshots: no main window" >&2; kill "$program"; exit 1; }
sleep 7 # the splash stays on top for its first seconds
click "$main" 115 50 # the tool bar's connect button
python3 "$xw" wait "$connect" 20 || echo "sessionshots: no connection dialog" >&2
sleep 3
shot i26-connect-connected "$connect"
click "$connect" 849 30 # status button
python3 "$xw" wait "Device Status" 10 && sleep 1 && shot i26-devicestatus "Device Status"
python3 "$xw" close "Device Status"
sleep 1
click "$connect" 76 569 # clock button
python3 "$xw" wait "Clock Synchronise" 10 && sleep 2.5 && shot i26-clock "Clock Synchronise"
python3 "$xw" close "Clock Synchronise"
sleep 1
click "$connect" 89 30 # search button
sleep 0.15
shot i26-connect-searching "$connect"
sleep 3
python3 "$xw" close "Vy" # the device-found question: cancel
sleep 3
shot i26-connect-after-search "$connect"
click "$connect" 862 569 # close button
sleep 2
python3 "$xw" close "$main"
wait "$program"
