#!/usr/bin/env bash
# Runs one test executable in a sealed environment: a fresh HOME and XDG folders (the sandbox) and
# a TMPDIR beside them, all removed afterwards, UTC unless the caller set TZ, and Qt's offscreen
# platform. The test, and every copy of a test it starts, stays in the sandbox
# (tests/support/testsandbox.cpp: the mark file tells it the folder is one). The TMPDIR lies
# outside the sandbox, so that a test can stand a folder of its own there for the user's home.
#
# Both lie in one folder of the run's (vytest.XXXXXX). A run that CTest kills at its time-out
# (SIGKILL: no trap runs) leaves that folder behind, with whatever the test made in its TMPDIR.
# The next run removes it: the folder's mark names the process of the run that made it (its number
# and start time), and this run and everything it starts hold a lock on the mark for as long as
# any of them lives (they inherit the open mark), so only a folder whose run is gone, down to its
# last process, is removed. testsandbox.cpp sweeps by the same rule.
set -u
base="${TMPDIR:-/tmp}"

# When process $1 started (clock ticks after boot): with its number, it cannot be mistaken for a
# later process of the same number. Empty when there is no such process.
start_time() {
    local stat rest
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
    rest="${stat##*) }"
    # shellcheck disable=SC2086
    set -- $rest
    echo "${20:-}"
}

sweep_abandoned() {
    local old mark pid started
    for old in "$base"/vytest.??????; do
        [ -d "$old" ] && [ ! -L "$old" ] && [ -O "$old" ] || continue
        mark="$old/.vy-test-sandbox"
        [ -f "$mark" ] && [ ! -L "$mark" ] || continue
        pid="" started=""
        read -r pid started <"$mark" 2>/dev/null
        # A mark that names no process yet belongs to a run that is still starting.
        [[ "$pid" =~ ^[0-9]+$ ]] && [ -n "$started" ] || continue
        [ "$(start_time "$pid")" != "$started" ] || continue
        # A live process of that run holds the lock (where the file system keeps no locks, the
        # process's end alone tells).
        flock -n -E 75 "$mark" true 2>/dev/null
        [ $? -ne 75 ] || continue
        chmod -R u+rwx "$old" 2>/dev/null
        rm -rf "$old"
    done
}

sweep_abandoned
run="$(mktemp -d "$base/vytest.XXXXXX")" || exit 1
# Others may pass through to the TMPDIR, which is open to all and sticky as /tmp is: a test run as
# root hands folders there to other accounts.
chmod 711 "$run"
remove_run() {
    chmod -R u+rwx "$run" 2>/dev/null
    rm -rf "$run"
}
trap remove_run EXIT
# The mark is locked before it names this run, so a sweep never finds it named and free.
exec 9>"$run/.vy-test-sandbox"
flock -n 9 || true
echo "$$ $(start_time $$)" >&9
sandbox="$run/sandbox"
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/data" "$sandbox/cache" "$sandbox/runtime" \
    "$run/tmp"
chmod 700 "$sandbox" "$sandbox/runtime"
chmod 1777 "$run/tmp"
: >"$sandbox/.vy-test-sandbox"
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$sandbox/config"
export XDG_DATA_HOME="$sandbox/data"
export XDG_CACHE_HOME="$sandbox/cache"
export XDG_RUNTIME_DIR="$sandbox/runtime"
export TMPDIR="$run/tmp"
export VY_TEST_SANDBOX="$sandbox"
export TZ="${TZ:-UTC}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export LC_ALL="${LC_ALL:-C.UTF-8}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# When the test's own bounds must have fired (tests/support/hangbound.h): nine tenths into its
# CTest time-out, so that a step that hangs fails under its own name, with time left to report and
# clean up before CTest kills the test.
# Qt Test's own watchdog of one test function fires by then too, naming the function that hangs
# outside a bounded wait.
if [[ "${VY_TEST_TIMEOUT:-}" =~ ^[0-9]+$ ]]; then
    export VY_TEST_DEADLINE_MS=$(($(date +%s%3N) + VY_TEST_TIMEOUT * 900))
    if ! [[ "${QTEST_FUNCTION_TIMEOUT:-}" =~ ^[0-9]+$ ]] \
        || [ "$QTEST_FUNCTION_TIMEOUT" -gt $((VY_TEST_TIMEOUT * 900)) ]; then
        export QTEST_FUNCTION_TIMEOUT=$((VY_TEST_TIMEOUT * 900))
    fi
fi
"$@"
