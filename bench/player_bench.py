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

Usage: bench/player_bench.py [--build build] [--work DIR] [--size 640x360] [--sync]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile


def run(command, work, env=None, check=True):
    """CPU seconds, peak resident kilobytes and standard output of one child."""
    output = os.path.join(work, "out.txt")
    with open(output, "wb") as sink:
        process = subprocess.Popen(command, env=env, stdout=sink, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
    with open(output, encoding="utf-8", errors="replace") as source:
        text = source.read()
    if check and os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), text[-2000:]))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss, text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--work", default=None)
    parser.add_argument("--size", default="640x360", help="display area of the player")
    parser.add_argument("--sync", action="store_true", help="also measure the A/V offset over 10 s")
    args = parser.parse_args()
    program = os.path.join(args.build, "tests-bin", "convoy_player_tests")
    work = args.work or tempfile.mkdtemp(prefix="convoy-player-bench-")
    os.makedirs(work, exist_ok=True)
    clip = os.path.join(work, "clip-720p-30s.mp4")
    if not os.path.exists(clip):
        subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=30",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30", "-ac", "2",
                        "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip],
                       check=True)
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "sound.raw"),
               CONVOY_BENCH_INPUT=clip, CONVOY_BENCH_SIZE=args.size, CONVOY_BENCH_RATE="48000")

    tool_cpu, tool_rss, _ = run(["ffmpeg", "-v", "error", "-re", "-i", clip, "-f", "null", "-"], work)
    player_cpu, player_rss, out = run(
        [program, "--gtest_also_run_disabled_tests", "--gtest_filter=PlayerSyncTest.DISABLED_Bench"], work, env)
    match = re.search(r"BENCH pictures=(\d+) on_time=(\d+) worst_ms=([\d.]+)", out)
    if not match:
        sys.exit("no figures from the bench driver:\n" + out[-2000:])
    pictures, on_time, worst = int(match.group(1)), int(match.group(2)), float(match.group(3))
    print("display %s: %d pictures, %d within one frame interval of their due time (%.1f %%, target >= 99 %%), "
          "worst %.1f ms" % (args.size, pictures, on_time, 100.0 * on_time / max(pictures, 1), worst))
    print("CPU time: player %.2f s, ffmpeg -re %.2f s, ratio %.2f (target <= 1.5)"
          % (player_cpu, tool_cpu, player_cpu / tool_cpu))
    print("peak memory: player %.1f MiB, ffmpeg -re %.1f MiB, ratio %.2f (target <= 1.2)"
          % (player_rss / 1024.0, tool_rss / 1024.0, player_rss / tool_rss))
    if args.sync:
        _, _, out = run([program, "--gtest_also_run_disabled_tests",
                         "--gtest_filter=PlayerSyncTest.DISABLED_PicturesKeepInStepOverTenSeconds"], work, env, check=False)
        for line in out.splitlines():
            if "offsets" in line or "pace" in line or "OK ]" in line or "FAILED ]" in line:
                print(line)


if __name__ == "__main__":
    main()
