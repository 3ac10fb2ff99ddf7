#!/usr/bin/env bash
# Pictures of the README's road without a rebreather, taken from the real program: starts the
# simulated rebreather of `scripts/run --simulated-rebreather` (on its paced line), runs the
# program under Xvfb with the simulator's port in the port list, connects from the tool bar,
# uploads the generated colour firmware as the README's example makes it (before any download, as
# a new user may), downloads the new dives, closes both dialogs, opens the newest dive with the
# open button as a user types its path, moves the chart cursor into the dive and shows the Data
# page, its first rows and its last. On the way it also uploads a colour theme from the connection
# dialog, for the upload's result on its progress bar, then the firmware once more, and opens the
# download dialog again after it (its list, New Dives, and all dives downloaded once more); after
# the newest dive it steps back to the one before and shows that one's Data page too. Each step's
# window is saved as a PNG. A sealed HOME keeps the user's settings and Documents out of it.
#
#   tests/support/roadshots.sh BUILD_DIR OUTPUT_DIR
#
# It needs VyLumiVane, vy-devicesim and vy-updatefile built in BUILD_DIR, and xvfb-run,
# ImageMagick's import, python3 and the X client libraries libX11 and libXtst (scripts/setup
# installs them).
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)" out="$(mkdir -p "$2" && cd "$2" && pwd)"

if [ -z "${VY_SHOTS_INNER:-}" ]; then
    sandbox=$(mktemp -d)
    trap 'rm -rf "$sandbox"' EXIT
    export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data"
    export XDG_CACHE_HOME="$sandbox/cache" TZ=UTC
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    port="$sandbox/simulated-rebreather"
    "$build/tools/devicesim/vy-devicesim" \
        "$root/tools/devicesim/scenarios/simulated-rebreather.scn" --symlink "$port" \
        >"$sandbox/sim.out" 2>&1 &
    simulator=$!
    for _ in $(seq 300); do [ -s "$sandbox/sim.out" ] && break; sleep 0.1; done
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
download="Download"
upload="Upload"
folder="$HOME/Documents/Vy/Vy Log Files"
# Saves the window with this title, cut from a picture of the whole screen, or the whole screen.
shot() { # shot NAME [TITLE]
    import -window root "$out/screen.png"
    if [ $# -gt 1 ]; then
        read -r x y w h < <(python3 "$xw" geometry "$2")
        convert "$out/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$1.png"
        rm -f "$out/screen.png"
    else
        mv "$out/screen.png" "$out/$1.png"
    fi
    echo "roadshots: $out/$1.png"
}
# Buttons by their place in their windows (the forms' sizes are fixed at first show).
click() { python3 "$xw" click "$@"; }
# UPLOAD TO DEVICE, BROWSE, the file's path typed, UPLOAD; the bar ends on the upload's result,
# which is saved before CLOSE.
upload_file() { # upload_file PATH SECONDS SHOT
    click "$connect" 666 226
    python3 "$xw" wait "$upload" 20 || fail "no upload dialog for $1"
    sleep 2
    click "$upload" 470 30 # BROWSE
    python3 "$xw" wait Open 20 || fail "no file dialog for $1"
    sleep 2
    python3 "$xw" type "$1\n"
    sleep 3
    click "$upload" 470 76 # UPLOAD
    sleep "$2"
    # A message over the dialog (a lost line, a refusal) would hide the bar.
    python3 "$xw" wait Vy 0.5 && fail "a message came up during the upload of $1"
    shot "$3" "$upload"
    click "$upload" 470 269 # CLOSE
    sleep 2
}
fail() {
    echo "roadshots: $*" >&2
    python3 "$xw" titles >&2
    shot failure
    kill "$program" 2>/dev/null
    exit 1
}

QT_QPA_PLATFORM=xcb "$build/app/VyLumiVane" >"$HOME/program.log" 2>&1 &
program=$!
python3 "$xw" wait "$main" 60 || fail "no main window"
sleep 7 # the splash stays on top for its first seconds
shot road-0-start "$main"

# 1. The connect button, the third in the tool bar; then the simulator's port, the only one in
# the port list, chosen from it.
click "$main" 115 50
python3 "$xw" wait "$connect" 20 || fail "no connection dialog"
sleep 3
click "$connect" 468 30
sleep 1
shot road-1-port-list
click "$connect" 468 62
sleep 5
shot road-1-connected "$connect"

# The README's firmware example, uploaded before anything is downloaded: the image brings its
# pictures where the unit keeps its own, below its log, so every dive is still there.
firmware="$HOME/firmware.ccr"
"$build/tools/updatefile/vy-updatefile" firmware colour "$firmware" >/dev/null ||
    fail "no firmware to upload"
upload_file "$firmware" 20 road-1-firmware-uploaded

# 2. DOWNLOAD FROM DEVICE: the log book is read and listed, every dive on the handset.
click "$connect" 270 226
python3 "$xw" wait "$download" 20 || fail "no download dialog"
sleep 6
shot road-2-logbook "$download"

# 3. "New Dives", then DOWNLOAD; the files are written once every dive has been read.
click "$download" 160 104
sleep 1
click "$download" 675 346
started=$(date +%s)
for _ in $(seq 600); do
    [ "$(find "$folder" -name '*.ccl' 2>/dev/null | wc -l)" -ge 5 ] && break
    sleep 0.5
done
[ "$(find "$folder" -name '*.ccl' | wc -l)" -ge 5 ] || fail "the dives were not saved in $folder"
first_download=$(($(date +%s) - started))
echo "roadshots: the dives were saved $first_download s after DOWNLOAD"
sleep 2
shot road-3-downloaded "$download"
click "$download" 374 594 # CLOSE
sleep 2

# A colour theme uploaded from the connection dialog.
theme="$HOME/theme.ccr"
"$build/tools/updatefile/vy-updatefile" theme "$theme" >/dev/null || fail "no theme to upload"
upload_file "$theme" 10 road-3-uploaded

# The firmware once more, then DOWNLOAD FROM DEVICE again: the unit is still the same unit, so its
# dives are listed as on the PC and none is new. ALL DIVES, DOWNLOAD, YES TO ALL for the files
# already there: all five are written again and the download completes.
upload_file "$firmware" 20 road-3-firmware-uploaded
click "$connect" 270 226 # DOWNLOAD FROM DEVICE
python3 "$xw" wait "$download" 20 || fail "no download dialog after the firmware upload"
sleep 6
shot road-3-download-after-upload "$download"
click "$download" 160 104 # New Dives: none is new
sleep 1
shot road-3-new-dives-after-upload "$download"
click "$download" 100 104 # All Dives
sleep 1
click "$download" 675 346 # DOWNLOAD
python3 "$xw" wait Vy 20 || fail "no overwrite question for the dives on the PC"
sleep 1
shot road-3-overwrite-question Vy
marker="$HOME/yes-to-all"
touch "$marker"
python3 "$xw" key alt+e # YES TO ALL
# The wait gives up after twice the first download's time.
for _ in $(seq $((4 * first_download + 40))); do
    [ "$(find "$folder" -name '*.ccl' -newer "$marker" | wc -l)" -ge 5 ] && break
    sleep 0.5
done
sleep 3
shot road-3-download-after-upload-all "$download"
click "$download" 374 594 # CLOSE
sleep 2
click "$connect" 860 568 # CLOSE
sleep 2

# 4. The open button, the first in the tool bar: the path of the newest dive typed, then Return.
newest=$(find "$folder" -name '*.ccl' | sort | tail -1)
click "$main" 24 50
sleep 3
shot road-4-open-dialog
python3 "$xw" type "$newest\n"
sleep 5
shot road-5-dive "$main"
# The cursor moved into the dive: the panel, the replica and the readouts show that moment.
click "$main" 700 300
sleep 2
shot road-6-dive-cursor "$main"
click "$main" 369 100 # the Data tab
sleep 3
shot road-7-data "$main"
# Its last rows: a click in the table gives it the keyboard, ctrl+End goes to its last row, Tab
# hands the keyboard on (so no focus frame marks a cell in the picture).
click "$main" 369 300
python3 "$xw" key ctrl+End
python3 "$xw" key Tab
sleep 2
shot road-8-data-end "$main"

# The dive before it (the tool bar's previous button), on the Data page still.
click "$main" 294 50
sleep 6
shot road-9-previous-data "$main"
click "$main" 369 300
python3 "$xw" key ctrl+End
python3 "$xw" key Tab
sleep 2
shot road-10-previous-data-end "$main"

python3 "$xw" close "$main"
wait "$program"
