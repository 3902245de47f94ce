#!/usr/bin/env python3
"""Video bench: the engine against the ffmpeg command-line tool.

Converts a 30 s 1280x720 source (made once with ffmpeg) to MP4 (libx264
1500 kbit/s + AAC 128 kbit/s) and to AVI (MPEG-4 2000 kbit/s + MP3
128 kbit/s), alternating engine and tool runs, and prints the median wall
time of each, their ratio and the peak memory (maximum resident set size).
Both sides use one codec thread. The engine runs through the engine test
program's bench driver (tests/engine/VideoBenchDriver.cpp).

Usage: bench/video_bench.py [--build build] [--runs 3] [--work DIR]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

CASES = [
    ("mp4-x264-aac", "out.mp4",
     ["vcodec=libx264", "b=1500000", "acodec=aac", "ab=128000"],
     ["-c:v", "libx264", "-b:v", "1500k", "-c:a", "aac", "-b:a", "128k"]),
    ("avi-mpeg4-mp3", "out.avi",
     ["vcodec=mpeg4", "b=2000000", "acodec=libmp3lame", "ab=128000"],
     ["-c:v", "mpeg4", "-b:v", "2000k", "-c:a", "libmp3lame", "-b:a", "128k"]),
]


def run(command, env=None):
    """Wall seconds and peak resident kilobytes of one child process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), stderr[-2000:]))
    return wall, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    program = os.path.join(args.build, "tests-bin", "convoy_engine_tests")
    work = args.work or tempfile.mkdtemp(prefix="convoy-bench-")
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "source-720p-30s.mp4")
    if not os.path.exists(source):
        subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=30",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30", "-ac", "2",
                        "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", source],
                       check=True)
    print("%-14s %10s %10s %7s %12s %12s" % ("case", "engine s", "ffmpeg s", "ratio", "engine MiB", "ffmpeg MiB"))
    for name, output, engine_options, cli_options in CASES:
        engine_times, cli_times, engine_peaks, cli_peaks = [], [], [], []
        for _ in range(args.runs):
            engine_out = os.path.join(work, "engine-" + output)
            env = dict(os.environ, CONVOY_BENCH_INPUT=source, CONVOY_BENCH_OUTPUT=engine_out,
                       CONVOY_BENCH_OPTIONS="\n".join(engine_options))
            wall, peak = run([program, "--gtest_also_run_disabled_tests", "--gtest_filter=VideoBench.DISABLED_Convert"],
                             env)
            engine_times.append(wall)
            engine_peaks.append(peak)
            cli_out = os.path.join(work, "cli-" + output)
            wall, peak = run(["ffmpeg", "-y", "-v", "error", "-threads", "1", "-i", source, "-threads", "1",
                              "-filter_threads", "1"] + cli_options + [cli_out])
            cli_times.append(wall)
            cli_peaks.append(peak)
        engine_median = statistics.median(engine_times)
        cli_median = statistics.median(cli_times)
        print("%-14s %10.2f %10.2f %7.2f %12.1f %12.1f" % (name, engine_median, cli_median, engine_median / cli_median,
                                                           max(engine_peaks) / 1024, max(cli_peaks) / 1024))


if __name__ == "__main__":
    main()
