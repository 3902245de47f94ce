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

import os
import statistics

from benchlib import CLIP_720P_30S, arguments, make_media, measured, program, work_folder

CASES = [
    ("mp4-x264-aac", "out.mp4",
     ["vcodec=libx264", "b=1500000", "acodec=aac", "ab=128000"],
     ["-c:v", "libx264", "-b:v", "1500k", "-c:a", "aac", "-b:a", "128k"]),
    ("avi-mpeg4-mp3", "out.avi",
     ["vcodec=mpeg4", "b=2000000", "acodec=libmp3lame", "ab=128000"],
     ["-c:v", "mpeg4", "-b:v", "2000k", "-c:a", "libmp3lame", "-b:a", "128k"]),
]


def main():
    parser = arguments(__doc__)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    tests = program(args.build, "tests-bin/convoy_engine_tests")
    work = work_folder(args.work, "convoy-bench-")
    source = make_media(os.path.join(work, "source-720p-30s.mp4"), CLIP_720P_30S, reuse=True)
    print("%-14s %10s %10s %7s %12s %12s" % ("case", "engine s", "ffmpeg s", "ratio", "engine MiB", "ffmpeg MiB"))
    for name, output, engine_options, cli_options in CASES:
        engine_times, cli_times, engine_peaks, cli_peaks = [], [], [], []
        for _ in range(args.runs):
            engine_out = os.path.join(work, "engine-" + output)
            env = dict(os.environ, CONVOY_BENCH_INPUT=source, CONVOY_BENCH_OUTPUT=engine_out,
                       CONVOY_BENCH_OPTIONS="\n".join(engine_options))
            engine = measured([tests, "--gtest_also_run_disabled_tests", "--gtest_filter=VideoBench.DISABLED_Convert"],
                              env)
            engine_times.append(engine.wall)
            engine_peaks.append(engine.peak)
            cli_out = os.path.join(work, "cli-" + output)
            tool = measured(["ffmpeg", "-y", "-v", "error", "-threads", "1", "-i", source, "-threads", "1",
                             "-filter_threads", "1"] + cli_options + [cli_out])
            cli_times.append(tool.wall)
            cli_peaks.append(tool.peak)
        engine_median = statistics.median(engine_times)
        cli_median = statistics.median(cli_times)
        print("%-14s %10.2f %10.2f %7.2f %12.1f %12.1f" % (name, engine_median, cli_median, engine_median / cli_median,
                                                           max(engine_peaks) / 1024, max(cli_peaks) / 1024))


if __name__ == "__main__":
    main()
