#!/usr/bin/env python3
"""Main window bench: how quickly the real window answers, on a display of its
own (Xvfb with the openbox window manager).

Runs the window's bench driver (tests-bin/convoy_mainwindow_bench, which starts
as the program does) and prints the median of --runs runs of
  start      process start to the first painted window (no files),
  add        1,000 files handed over as the command line does, until the
             list holds them all, with the longest time the window's event
             loop did not turn meanwhile,
  convert    Start Convert with those 1,000 rows until the conversion window
             painted, and until it listed every file (its run opens them on
             a worker while the window shows), with the longest time the
             event loop did not turn meanwhile,
with the machine's load average before and after. The files are copies of a
1 s MP3 made once with the ffmpeg tool. Targets on a quiet 2-core machine:
0.5 s, 2 s and 1 s.

Usage: bench/mainwindow_bench.py [--build build] [--work DIR] [--files 1000] [--runs 3]
"""

import os
import shutil
import subprocess
import sys
import time
from statistics import median

from benchlib import arguments, make_media, private_home, program, work_folder

SOURCE = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "libmp3lame", "-b:a", "64k"]


def display_session(command, env):
    """Runs `command` on a fresh Xvfb display with openbox; answers its output."""
    script = "openbox >/dev/null 2>&1 & sleep 0.5; exec \"$@\""
    run = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "sh", "-c", script, "sh"] + command
    result = subprocess.run(run, env=env, capture_output=True, text=True, timeout=600, check=False)
    if result.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], result.returncode, result.stderr[-2000:]))
    return result.stdout


def driver_run(driver, env, extra):
    """One run of the driver; answers its events and the spawn time."""
    # The spawn time is taken inside the display session, right before exec.
    stamp = os.path.join(env["CONVOY_BENCH_WORK"], "spawn")
    command = ["sh", "-c", "date +%s%3N > \"$0\"; exec \"$@\"", stamp, driver] + extra
    events = {}
    for line in display_session(command, env).splitlines():
        name, _, value = line.partition(" ")
        if value.strip().lstrip("-").isdigit():
            events[name] = int(value)
    with open(stamp) as f:
        events["spawn"] = int(f.read().strip())
    return events


def main():
    parser = arguments(__doc__)
    parser.add_argument("--work", default=None)
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    driver = program(args.build, "tests-bin/convoy_mainwindow_bench")
    work = work_folder(args.work, "convoy-mainwindow-bench-")
    source = make_media(os.path.join(work, "tone.mp3"), SOURCE, reuse=True)
    folder = os.path.join(work, "library")
    os.makedirs(folder, exist_ok=True)
    names = []
    for i in range(args.files):
        name = os.path.join(folder, "track-%04d.mp3" % i)
        if not os.path.exists(name):
            shutil.copyfile(source, name)
        names.append(name)
    listing = os.path.join(work, "files.txt")
    with open(listing, "w") as f:
        f.write("\n".join(names) + "\n")
    private_home(work)
    env = dict(os.environ, HOME=os.path.join(work, "home"), CONVOY_BENCH_WORK=work)
    os.makedirs(env["HOME"], exist_ok=True)

    load_before = os.getloadavg()
    starts, adds, stalls, converts, builds, buildstalls = [], [], [], [], [], []
    for _ in range(args.runs):
        events = driver_run(driver, env, [])
        starts.append(events["painted"] - events["spawn"])
    for _ in range(args.runs):
        events = driver_run(driver, env, ["--convert", listing])
        adds.append(events["added"])
        stalls.append(events["stall"])
        converts.append(events["converting"])
        builds.append(events["built"])
        buildstalls.append(events["buildstall"])
    load_after = os.getloadavg()

    print("start to painted window:        %6d ms (target 500)" % median(starts))
    print("%d files to usable window:    %6d ms (target 2000); longest stall %d ms" %
          (args.files, median(adds), median(stalls)))
    print("Start Convert to its window:    %6d ms (target 1000); every file listed after %d ms, "
          "longest stall %d ms" % (median(converts), median(builds), median(buildstalls)))
    print("runs: %d; load average before %.2f %.2f %.2f, after %.2f %.2f %.2f; %d cores" %
          ((args.runs,) + load_before + load_after + (os.cpu_count(),)))


if __name__ == "__main__":
    main()
