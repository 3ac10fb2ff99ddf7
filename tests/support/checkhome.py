#!/usr/bin/env python3
"""Runs test programs directly, as a developer or an IDE would (not through runtest.sh or CTest),
each with HOME pointing at a home of its own that holds what a user of the program has there: a
settings store with keys, a diagnostic log and dives in the default download folder. Proves that
no program reads or writes any of it: the home's listing (kinds, modes, owners, sizes, times) and
the SHA-256 of every file are the same before and after, and inotify saw nothing open, read,
write, create or remove anything in it while the program ran.

    checkhome.py [--jobs N] [--timeout S] [--arg ARG]... [--keep] [--logs DIR] [--place DIR]
                 BUILD_DIR|PROGRAM ...

A build folder stands for every tst_* and bench_* executable under its tests/ folder. Each program
runs with the offscreen platform, UTC and the sanitizer options runtest.sh sets, in a working
folder of its own (files it leaves there are listed), and no XDG folder or VY_TEST_SANDBOX set.
Any process that opens a home counts, so on a shared machine make them (--place) where nothing
else walks (a du or find over /tmp would show).
Prints one line a program and a summary; exits 1 when any home changed or was touched, whatever
the programs' own results (listed too, for information).
"""

import argparse
import ctypes
import ctypes.util
import hashlib
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

IN_ALL_EVENTS = 0x00000FFF
IN_NONBLOCK = 0o4000
EVENT_NAMES = {0x1: "access", 0x2: "modify", 0x4: "attrib", 0x8: "close-write",
               0x10: "close-nowrite", 0x20: "open", 0x40: "moved-from", 0x80: "moved-to",
               0x100: "create", 0x200: "delete", 0x400: "delete-self", 0x800: "move-self",
               0x4000: "events lost"}

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)

SETTINGS = """[General]
Last%20Run=2026-11-30

[Settings]
Language=en
Download%20Directory={home}/Documents/Vy/Vy Log Files
File%20Tree%20Root={home}/Documents/Vy/Vy Log Files
Main%20Size%20Qt6=@Size(1200 800)
Secondary%20Trace%20Group=4
"""


def make_home(home):
    """A user's home: settings store, diagnostic log, download folder with dives."""
    files = {
        ".config/Vy/VyLumiVane.conf": SETTINGS.format(home=home).encode(),
        ".local/share/Vy/VyLumiVane/Vy_LumiVane_2026_12_01.log": bytes(range(256)) * 64,
        ".local/share/Vy/VyLumiVane/Vy_LumiVane_2026_11_30.log": b"\x5a" * 5000,
        "Documents/Vy/Vy Log Files/Vy_2026_11_30_0930.ccl": bytes(range(255, -1, -1)) * 32,
        "Documents/Vy/Vy Log Files/Vy_2026_12_01_1415.ccl": b"\x11\x22\x33" * 1000,
        "Documents/notes.txt": b"the user's own\n",
    }
    for relative, data in files.items():
        path = os.path.join(home, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    # Times in the past, so that a rewrite with the same bytes still shows.
    for folder, dirs, names in os.walk(home):
        for name in dirs + names:
            os.utime(os.path.join(folder, name), ns=(1_700_000_000_000_000_000,) * 2,
                     follow_symlinks=False)
    os.utime(home, ns=(1_700_000_000_000_000_000,) * 2)


def snapshot(home):
    """Every entry below the home and the home itself, one line each, and the SHA-256 of it all."""
    lines = []
    paths = [home]
    for folder, dirs, names in os.walk(home):
        paths += [os.path.join(folder, name) for name in dirs + names]
    for path in sorted(paths):
        info = os.lstat(path)
        line = "%s %o %d:%d %d %d" % (os.path.relpath(path, home), info.st_mode, info.st_uid,
                                      info.st_gid, info.st_size, info.st_mtime_ns)
        if os.path.islink(path):
            line += " -> " + os.readlink(path)
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                line += " " + hashlib.sha256(f.read()).hexdigest()
        lines.append(line)
    return lines, hashlib.sha256("\n".join(lines).encode()).hexdigest()


class Watch:
    """inotify on every folder of the home: any open, read, write, change, create or removal."""

    def __init__(self, home):
        self.fd = libc.inotify_init1(IN_NONBLOCK)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.folders = {}
        # Listed before the first watch is set, so that this walk is not seen.
        for folder in [folder for folder, _, _ in os.walk(home)]:
            wd = libc.inotify_add_watch(self.fd, folder.encode(), IN_ALL_EVENTS)
            if wd < 0:
                raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)
            self.folders[wd] = os.path.relpath(folder, home)
        self.events = []

    def drain(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            offset = 0
            while offset < len(data):
                wd, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode(errors="replace")
                offset += 16 + length
                kinds = [text for bit, text in EVENT_NAMES.items() if mask & bit]
                if kinds:
                    where = os.path.normpath(os.path.join(self.folders.get(wd, "?"), name))
                    self.events.append("%s %s" % (",".join(kinds), where))

    def close(self):
        self.drain()
        os.close(self.fd)


def environment(home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("VY_TEST_SANDBOX", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                        "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR",
                        "XDG_DOWNLOAD_DIR", "PYTHONDONTWRITEBYTECODE")}
    env["HOME"] = home
    env.setdefault("TZ", "UTC")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.setdefault("LC_ALL", "C.UTF-8")
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    # Some tests run longer than Qt Test's five-minute watchdog; CTest gives them more as well.
    env.setdefault("QTEST_FUNCTION_TIMEOUT", "1800000")
    return env


def check(program, arguments, timeout, keep, log_folder, place):
    name = os.path.basename(program)
    top = tempfile.mkdtemp(prefix="vy-checkhome.%s." % name, dir=place)
    home = os.path.join(top, "home")
    work = os.path.join(top, "work")
    os.makedirs(home)
    os.makedirs(work)
    make_home(home)
    before, before_sum = snapshot(home)
    watch = Watch(home)
    started = time.monotonic()
    log_path = os.path.join(log_folder, name + ".log")
    with open(log_path, "wb") as log:
        process = subprocess.Popen([program] + arguments, cwd=work, env=environment(home),
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            code = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            code = "timeout"
    # Whatever the program left running in its session ends with it.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    took = time.monotonic() - started
    watch.close()
    after, after_sum = snapshot(home)
    left = sorted(os.listdir(work))
    changed = sorted(set(before) ^ set(after))
    result = {"name": name, "code": code, "seconds": took, "before": before_sum,
              "after": after_sum, "entries": len(before), "changed": changed,
              "events": watch.events, "left": left, "log": log_path}
    if not keep:
        shutil.rmtree(top, ignore_errors=True)
    return result


def programs_of(argument):
    if os.path.isdir(argument):
        found = []
        for folder, _, names in os.walk(os.path.join(argument, "tests")):
            for name in names:
                path = os.path.join(folder, name)
                if (name.startswith(("tst_", "bench_")) and os.path.isfile(path)
                        and os.access(path, os.X_OK) and "." not in name):
                    found.append(path)
        return sorted(found)
    return [os.path.abspath(argument)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=float, default=3600)
    parser.add_argument("--arg", action="append", default=[],
                        help="an argument for every program (a fuzz target's -runs=N, say)")
    parser.add_argument("--keep", action="store_true", help="keep each home and working folder")
    parser.add_argument("--logs", default=None, help="folder for the programs' output")
    parser.add_argument("--place", default=None,
                        help="folder in which the homes are made (default: the temporary folder; "
                        "a process of another user of the machine walking it shows as a touch)")
    parser.add_argument("targets", nargs="+")
    options = parser.parse_args()
    programs = [p for t in options.targets for p in programs_of(t)]
    if not programs:
        print("checkhome: no programs", file=sys.stderr)
        return 2
    log_folder = options.logs or tempfile.mkdtemp(prefix="vy-checkhome-logs.")
    os.makedirs(log_folder, exist_ok=True)
    lock = threading.Lock()

    def one(program):
        result = check(program, options.arg, options.timeout, options.keep, log_folder,
                       options.place)
        touched = result["changed"] or result["events"] or result["before"] != result["after"]
        with lock:
            left = ("  left in working folder: " + ", ".join(result["left"])
                    if result["left"] else "")
            print("%-40s %s exit %-7s %6.1f s  home %s  %d entries%s" % (
                result["name"], "TOUCHED" if touched else "same   ", result["code"],
                result["seconds"], result["after"][:16], result["entries"], left), flush=True)
            for line in result["changed"][:10]:
                print("    changed: " + line)
            for line in result["events"][:10]:
                print("    event: " + line)
        return result

    with ThreadPoolExecutor(max_workers=options.jobs) as pool:
        results = list(pool.map(one, programs))
    touched = [r for r in results if r["changed"] or r["events"] or r["before"] != r["after"]]
    failed = [r for r in results if r["code"] != 0]
    left = [r for r in results if r["left"]]
    print("\ncheckhome: %d programs run directly; home byte-identical and untouched after %d, "
          "changed or touched after %d" % (len(results), len(results) - len(touched), len(touched)))
    print("checkhome: program results (for information): %d exit 0, %d not: %s" % (
        len(results) - len(failed), len(failed),
        ", ".join("%s (%s)" % (r["name"], r["code"]) for r in failed) or "none"))
    if left:
        print("checkhome: files left in the working folder by: "
              + ", ".join(r["name"] for r in left))
    print("checkhome: output of each program in " + log_folder)
    return 1 if touched else 0


if __name__ == "__main__":
    sys.exit(main())
