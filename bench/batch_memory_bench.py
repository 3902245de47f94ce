#!/usr/bin/env python3
"""Peak memory of `convoy-cli convert` against the number of queued files.

Converts batches of tiny WAV files (0.05 s each, copies of one source) with
the MP3 profile, one batch per size, and reports the peak resident memory of
each run (/usr/bin/time), the growth per queued file between the smallest
and each larger batch, and the wall time. The ffmpeg tool converting the same
files one process after another is the reference: its largest peak (one
file's worth) and its wall time give the ratios.

A batch holds every file queued from the start, so the growth per file is
what a waiting file costs; a run whose waiting files held their inputs and
outputs open would also stop at the handle limit (raised here to what the
hard limit allows, as for any program, so the figure shows memory alone).

usage: batch_memory_bench.py [--build DIR] [--sizes 100,1000,5000] [--keep DIR]
"""

import os
import resource
import shutil
import sys

from benchlib import FFMPEG, arguments, make_media, measured, private_home, program, work_folder

PROFILE = "MP3 Audio (.mp3)"


def main():
    parser = arguments(__doc__)
    parser.add_argument("--sizes", default="100,1000,5000")
    parser.add_argument("--keep", help="folder for sources and outputs (kept)")
    args = parser.parse_args()
    cli = program(args.build, "bin/convoy-cli")
    sizes = sorted(int(n) for n in args.sizes.split(","))
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    work = work_folder(args.keep, "convoy-batch-bench-")
    private_home(work)
    tiny = make_media(os.path.join(work, "tiny.wav"),
                      ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.05", "-ac", "2",
                       "-c:a", "pcm_s16le"])
    sources = os.path.join(work, "src")
    os.makedirs(sources, exist_ok=True)
    files = []
    for i in range(sizes[-1]):
        name = os.path.join(sources, "%05d.wav" % i)
        if not os.path.exists(name):
            shutil.copy(tiny, name)
        files.append(name)

    # The reference: the ffmpeg tool, one process per file, on the smallest batch.
    ffmpeg_out = os.path.join(work, "ffmpeg")
    os.makedirs(ffmpeg_out, exist_ok=True)
    ffmpeg_wall, ffmpeg_peak = 0.0, 0
    for name in files[:sizes[0]]:
        run = measured(FFMPEG + ["-i", name, "-vn", "-f", "mp3", "-c:a", "libmp3lame", "-b:a", "192k", "-ar", "44100",
                                 "-ac", "2", os.path.join(ffmpeg_out, os.path.basename(name) + ".mp3")])
        ffmpeg_wall += run.wall
        ffmpeg_peak = max(ffmpeg_peak, run.peak)

    print("handle limit: %d (soft was %d)   sources: %s" % (hard, soft, work))
    print("ffmpeg tool, %d files one after another: %.1f s, largest peak %d KiB" %
          (sizes[0], ffmpeg_wall, ffmpeg_peak))
    print("%7s %10s %12s %14s %14s %14s" % ("files", "wall s", "peak KiB", "KiB per file", "peak / ffmpeg",
                                             "s per file / ffmpeg"))
    base = None
    for size in sizes:
        out = os.path.join(work, "convoy-%d" % size)
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        run = measured([cli, "convert", "--profile", PROFILE, "--output", out, "--jobs", "1"] + files[:size])
        wall, peak = run.wall, run.peak
        made = len([n for n in os.listdir(out) if n.endswith(".mp3")])
        if made != size:
            sys.exit("only %d of %d files converted" % (made, size))
        growth = "-" if base is None else "%.1f" % ((peak - base[1]) / (size - base[0]))
        if base is None:
            base = (size, peak)
        print("%7d %10.1f %12d %14s %14.2f %14.2f" % (size, wall, peak, growth, peak / max(1, ffmpeg_peak),
                                                     (wall / size) / (ffmpeg_wall / sizes[0])))


if __name__ == "__main__":
    main()
