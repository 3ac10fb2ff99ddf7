#!/usr/bin/env bash
# Runs one test executable in a sealed environment: a fresh HOME and XDG folders (the sandbox) and
# a TMPDIR beside them, all removed afterwards, UTC unless the caller set TZ, and Qt's offscreen
# platform. The test, and every copy of a test it starts, stays in the sandbox
# (tests/support/testsandbox.cpp: the mark file tells it the folder is one). The TMPDIR lies
# outside the sandbox, so that a test can stand a folder of its own there for the user's home.
#
# Both lie in one folder of the run's (vytest.XXXXXX), in memory where a RAM file system has room
# (VY_TEST_MEMORY, /dev/shm unless set; set empty for none), else in the caller's TMPDIR or /tmp.
# The tests write and sync many small files (settings, logs, exports), and on a disk that builds
# and other tests keep busy each sync waits for all of their writes too: most of a test's time on
# a loaded machine went there.
#
# A run that CTest kills at its time-out (SIGKILL: no trap runs) leaves its folder behind, with
# whatever the test made in its TMPDIR. The next run removes it: the folder's mark names the
# process of the run that made it (its number and start time), and this run and everything it
# starts hold a lock on the mark for as long as any of them lives (they inherit the open mark), so
# only a folder whose run is gone, down to its last process, is removed. A folder takes its name
# only once its mark names its run: it is made under another (vytest-new.XXXXXX) and renamed. A
# mark that names no run (a run killed while it made its folder, a run of an older runner, garbage)
# goes once it is older than any run takes to name itself. testsandbox.cpp sweeps by the same rules.
set -u
disk="${TMPDIR:-/tmp}"
memory="${VY_TEST_MEMORY-/dev/shm}"
# The free room a RAM file system must have to be used: a run holds a few megabytes, a few hold
# tens; several run at once.
memory_room=$((1 << 30))
# A mark that names no run is that of a run killed before it named itself once it is this old
# (seconds): a run names itself a moment after it makes its folder.
unnamed_after=600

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

# Whether $1 is older than $unnamed_after seconds.
is_old() {
    local changed
    changed="$(stat -c %Y "$1" 2>/dev/null)" || return 1
    [ $(($(date +%s) - changed)) -gt "$unnamed_after" ]
}

# Whether the folder $1, of a run's name and this user's, belongs to a run that is gone.
abandoned() {
    local folder="$1" mark="$1/.vy-test-sandbox" pid="" started=""
    if [ -f "$mark" ] && [ ! -L "$mark" ]; then
        # A live process of that run holds the lock (where the file system keeps no locks, the
        # process's end alone tells).
        flock -n -E 75 "$mark" true 2>/dev/null
        [ $? -ne 75 ] || return 1
        # The first bytes are enough: a mark holds a line of two numbers.
        read -r -n 64 pid started 2>/dev/null <"$mark"
        if [[ "$pid" =~ ^[0-9]+$ ]] && [[ "$started" =~ ^[0-9]+$ ]]; then
            [ "$(start_time "$pid")" != "$started" ]
            return
        fi
        is_old "$mark"
        return
    fi
    # Without a mark: a folder still being made, or one whose run was killed while it made it;
    # under the final name, another program's folder.
    [[ "$folder" == */vytest-new.* ]] && [ ! -e "$mark" ] && [ ! -L "$mark" ] && is_old "$folder"
}

# Removes the folder $1 and all it holds. Folders a test closed are opened to this user first;
# files keep their modes (a file may be linked from outside the folder).
remove_folder() {
    find "$1" -type d ! -perm -u=rwx -exec chmod u+rwx {} \; 2>/dev/null
    rm -rf "$1"
}

sweep_abandoned() {
    local base old
    for base in "$@"; do
        for old in "$base"/vytest.?????? "$base"/vytest-new.??????; do
            [ -d "$old" ] && [ ! -L "$old" ] && [ -O "$old" ] || continue
            abandoned "$old" && remove_folder "$old"
        done
    done
}

base="$disk"
if [ -n "$memory" ] && [ -d "$memory" ] && [ -w "$memory" ] && [ -x "$memory" ]; then
    room="$(stat -f -c '%a %S' "$memory" 2>/dev/null)"
    if [[ "$room" =~ ^([0-9]+)\ ([0-9]+)$ ]] \
        && [ $((BASH_REMATCH[1] * BASH_REMATCH[2])) -ge "$memory_room" ]; then
        base="$memory"
    fi
fi
if [ -n "$memory" ] && [ "$memory" != "$disk" ]; then
    sweep_abandoned "$disk" "$memory"
else
    sweep_abandoned "$disk"
fi

run=""
remove_run() {
    [ -z "$run" ] || remove_folder "$run"
}
trap remove_run EXIT
# The folder is made under a name no sweep reads as a run's, its mark locked and then naming this
# run, and only then renamed to a run's name (never over another folder).
for attempt in 1 2 3; do
    run="$(mktemp -d "$base/vytest-new.XXXXXX")" || exit 1
    # Others may pass through to the TMPDIR, which is open to all and sticky as /tmp is: a test
    # run as root hands folders there to other accounts.
    chmod 711 "$run"
    exec 9>"$run/.vy-test-sandbox"
    flock -n 9 || true
    echo "$$ $(start_time $$)" >&9
    named="$base/vytest.${run##*.}"
    mv -T -n "$run" "$named" 2>/dev/null
    if [ ! -e "$run" ]; then
        run="$named"
        break
    fi
    exec 9>&-
    remove_folder "$run"
    run=""
done
if [ -z "$run" ]; then
    echo "runtest.sh: cannot make a folder for the run in $base" >&2
    exit 1
fi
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
# When the test's time runs out (tests/support/testdeadline.cpp): nine tenths into its CTest
# time-out, so that the test reports what it was doing, with time left to do so, before CTest
# kills it. Qt Test's own limit of one test function (five minutes unless set) is the test's
# unless the caller set one: a row that runs that long is reported by the test's own watch.
if [[ "${VY_TEST_TIMEOUT:-}" =~ ^[0-9]+$ ]]; then
    export VY_TEST_DEADLINE_MS=$(($(date +%s%3N) + VY_TEST_TIMEOUT * 900))
    export QTEST_FUNCTION_TIMEOUT="${QTEST_FUNCTION_TIMEOUT:-$((VY_TEST_TIMEOUT * 1000))}"
fi
"$@"
