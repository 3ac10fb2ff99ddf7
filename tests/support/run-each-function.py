#!/usr/bin/env python3
"""Runs every test function of every test program alone, the way a developer runs one function
("tst_x someFunction"), and reports the functions that fail that way.

    tests/support/run-each-function.py BUILD_DIR [-j JOBS] [-R REGEX] [--timeout SECONDS]

The programs and their environments come from CTest (benchmarks excluded); each program lists its
functions with Qt Test's -functions, and each function runs in its own sandbox, as CTest runs the
whole program. Programs run side by side, the functions of one program one after the other (a
program's functions may share fixed resources, such as the loopback address its fake server
listens on). Exit status 0 when every function passed alone.
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import time


def ctest_programs(build_dir, pattern):
    shown = subprocess.run(["ctest", "--show-only=json-v1", "-LE", "bench"], cwd=build_dir,
                           capture_output=True, text=True, check=True)
    programs = []
    for test in json.loads(shown.stdout)["tests"]:
        if pattern and not re.search(pattern, test["name"]):
            continue
        env = dict(os.environ)
        workdir = build_dir
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                for item in prop["value"]:
                    key, _, value = item.partition("=")
                    env[key] = value
            elif prop["name"] == "WORKING_DIRECTORY":
                workdir = prop["value"]
        programs.append((test["name"], test["command"], env, workdir))
    return programs


def list_functions(command, env, workdir):
    listed = subprocess.run(command + ["-functions"], cwd=workdir, env=env, capture_output=True,
                            text=True, timeout=300)
    if listed.returncode != 0:
        return None
    return [line[:-2] for line in listed.stdout.splitlines() if line.endswith("()")]


def run_function(job, timeout):
    name, command, env, workdir, function = job
    started = time.monotonic()
    try:
        run = subprocess.run(command + [function], cwd=workdir, env=env, capture_output=True,
                             text=True, timeout=timeout)
        ok, output = run.returncode == 0, run.stdout + run.stderr
    except subprocess.TimeoutExpired as expired:
        ok = False
        output = "timed out after %d s\n%s" % (timeout, (expired.stdout or b"")[-4000:])
    return name, function, ok, time.monotonic() - started, output


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("-j", "--jobs", type=int, default=4)
    parser.add_argument("-R", "--regex", default="")
    parser.add_argument("--timeout", type=int, default=300)
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)

    jobs = []
    unlisted = []
    programs = ctest_programs(build_dir, args.regex)
    for name, command, env, workdir in programs:
        functions = list_functions(command, env, workdir)
        if functions is None:
            unlisted.append(name)
            continue
        jobs += [(name, command, env, workdir, function) for function in functions]

    by_program = {}
    for job in jobs:
        by_program.setdefault(job[0], []).append(job)

    def run_program(program_jobs):
        return [run_function(job, args.timeout) for job in program_jobs]

    failures = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for results in pool.map(run_program, by_program.values()):
            for name, function, ok, seconds, output in results:
                if not ok:
                    failures.append((name, function))
                    print("FAIL %s %s (%.1f s)\n%s" % (name, function, seconds, output[-4000:]),
                          flush=True)

    print("%d programs, %d functions run alone: %d passed, %d failed" %
          (len(programs) - len(unlisted), len(jobs), len(jobs) - len(failures), len(failures)))
    for name in unlisted:
        print("could not list the functions of %s" % name)
    for name, function in failures:
        print("failed alone: %s %s" % (name, function))
    return 0 if not failures and not unlisted else 1


if __name__ == "__main__":
    sys.exit(main())
