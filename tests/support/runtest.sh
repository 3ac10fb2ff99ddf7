#!/usr/bin/env bash
# Runs one test executable in a sealed environment: a fresh HOME and XDG folders that are
# removed afterwards, UTC unless the caller set TZ, and Qt's offscreen platform. The test, and every
# copy of a test it starts, stays in this sandbox (tests/support/testsandbox.cpp: the mark file
# tells it the folder is one).
set -u
sandbox="$(mktemp -d "${TMPDIR:-/tmp}/vytest.XXXXXX")"
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/data" "$sandbox/cache" "$sandbox/runtime"
chmod 700 "$sandbox/runtime"
: >"$sandbox/.vy-test-sandbox"
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$sandbox/config"
export XDG_DATA_HOME="$sandbox/data"
export XDG_CACHE_HOME="$sandbox/cache"
export XDG_RUNTIME_DIR="$sandbox/runtime"
export VY_TEST_SANDBOX="$sandbox"
export TZ="${TZ:-UTC}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export LC_ALL="${LC_ALL:-C.UTF-8}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$@"
