#!/usr/bin/env python3
"""Player bench: the preview player core against the ffmpeg command-line tool.

Plays a 30 s 1280x720 25 fps H.264 + AAC clip (made once with ffmpeg) through
the player core, with SDL's disk sound driver and a display that only counts
pictures (the player test program's bench driver in
tests/player/PlayerSyncTest.cpp), against `ffmpeg -re -i clip -f null -`
(decoding at real-time pace). Prints the share of pictures handed to the
display within one frame interval of their due time (when the sound handed to
the device reached the picture's time), the CPU time of both processes and
its ratio, and their peak memory (maximum resident set size) and its ratio.
With --sync it also runs the 10 s flash-and-beep measurement of the A/V
offset.

Usage: bench/player_bench.py [--build build] [--work DIR] [--size 640x360] [--runs 3] [--sync]
"""

import os
import re
import sys
from statistics import median

from benchlib import CLIP_720P_30S, arguments, make_media, measured, program, work_folder


def main():
    parser = arguments(__doc__)
    parser.add_argument("--work", default=None)
    parser.add_argument("--size", default="640x360", help="display area of the player")
    parser.add_argument("--sync", action="store_true", help="also measure the A/V offset over 10 s")
    parser.add_argument("--runs", type=int, default=3, help="runs of each side (default 3)")
    args = parser.parse_args()
    tests = program(args.build, "tests-bin/convoy_player_tests")
    work = work_folder(args.work, "convoy-player-bench-")
    clip = make_media(os.path.join(work, "clip-720p-30s.mp4"), CLIP_720P_30S, reuse=True)
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "sound.raw"),
               CONVOY_BENCH_INPUT=clip, CONVOY_BENCH_SIZE=args.size, CONVOY_BENCH_RATE="48000")

    tools, players = [], []
    for _ in range(args.runs):
        tools.append(measured(["ffmpeg", "-v", "error", "-re", "-i", clip, "-f", "null", "-"]))
        players.append(measured([tests, "--gtest_also_run_disabled_tests",
                                 "--gtest_filter=PlayerSyncTest.DISABLED_Bench"], env, output=True))
    for run, player in enumerate(players, 1):
        match = re.search(r"BENCH pictures=(\d+) on_time=(\d+) worst_ms=([\d.]+)", player.output)
        if not match:
            sys.exit("no figures from the bench driver:\n" + player.output[-2000:])
        pictures, on_time, worst = int(match.group(1)), int(match.group(2)), float(match.group(3))
        print("run %d, display %s: %d pictures, %d within one frame interval of their due time (%.1f %%, "
              "target >= 99 %%), worst %.1f ms" % (run, args.size, pictures, on_time,
                                                  100.0 * on_time / max(pictures, 1), worst))
        spread = re.search(r"picture minus due time.*", player.output)
        if spread:
            print("       " + spread.group(0))
    # Each process's CPU time varies by some 15 % from run to run on a
    # shared machine: the medians are compared.
    tool_cpu, player_cpu = median([t.cpu for t in tools]), median([p.cpu for p in players])
    tool_peak, player_peak = median([t.peak for t in tools]), median([p.peak for p in players])
    print("CPU time (median of %d): player %.2f s, ffmpeg -re %.2f s, ratio %.2f (target <= 1.5); "
          "ratios of the runs: %s" % (args.runs, player_cpu, tool_cpu, player_cpu / tool_cpu,
                                      " ".join("%.2f" % (p.cpu / t.cpu) for p, t in zip(players, tools))))
    print("peak memory (median): player %.1f MiB, ffmpeg -re %.1f MiB, ratio %.2f (target <= 1.2)"
          % (player_peak / 1024.0, tool_peak / 1024.0, player_peak / tool_peak))
    if args.sync:
        sync = measured([tests, "--gtest_also_run_disabled_tests",
                         "--gtest_filter=PlayerSyncTest.DISABLED_PicturesKeepInStepOverTenSeconds"],
                        env, output=True, check=False)
        for line in sync.output.splitlines():
            if "offsets" in line or "pace" in line or "OK ]" in line or "FAILED ]" in line:
                print(line)


if __name__ == "__main__":
    main()
