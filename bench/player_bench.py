#!/usr/bin/env python3
"""Player bench: the preview player core against the ffmpeg command-line tool.

Both parts run the player test program's bench driver
(tests/player/PlayerBench.cpp) with SDL's disk sound driver.

Processor time: plays each clip to its end into a display of --size and
compares the processor time with `ffmpeg -re -i clip -f null -` and with
`ffmpeg -re -threads 1` scaling the pictures to the same size and pixel
format as the player does (target: at most 1.5 times, for every clip);
then the processor time of a paused preview (target: under 0.5 % of a
core).

Sync (--sync): clips whose pictures carry their frame number (a band of
boxes along the top) and whose sound beeps at each whole second at a pitch
that names the second. The driver times each picture handed to the display
against the moment its sound was written to the disk driver's file (taken
from the file's growth and the samples in it, not from the player): the
offset is the picture's hand-over minus its sound's. Cases: 1280x720 25 fps,
1920x1080 50 fps, a seek from 3 s to 14 s (key frames every 10 s), a 400 ms
block of the main thread at 5 s, a clip whose sound starts 0.5 s after
its pictures, and a clip of 10 s whose sound ends at 4 s (the pace of its
pictures after the sound: clip seconds per wall second, target 100 %). Reports the worst offset in the first second, after it, after
the seek and after the stall (target: within 45 ms after the first second);
the picture that was due during the block and comes as it ends, late by
the block, is reported apart, with how long it stayed on screen. Sound the
device writes as it closes at the end of a run pairs with no picture.

Usage: bench/player_bench.py [--build build] [--work DIR] [--size 640x360] [--runs 3]
                             [--sync] [--cpu] [--paused]
"""

import os
import re
import sys
from statistics import median

from benchlib import CLIP_720P_30S, arguments, make_media, measured, program, work_folder

SYNC_RATE = 48000

# 640x480 29.97 fps MPEG-4 part 2 with MP3, 30 s.
CLIP_MPEG4_MP3 = ["-f", "lavfi", "-i", "testsrc2=size=640x480:rate=30000/1001:duration=30",
                  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=30", "-ac", "2",
                  "-c:v", "mpeg4", "-q:v", "4", "-pix_fmt", "yuv420p", "-c:a", "libmp3lame", "-b:a", "128k"]


def numbered_clip(size, rate, seconds, sound_delay=0.0, keyframes=250, sound_seconds=None):
    """ffmpeg arguments of a clip whose pictures show their frame number in
    11 boxes (bit i white or black) along the top, over a moving test
    picture, and whose sound beeps for 100 ms at each whole second at
    400 Hz + 150 Hz x (second mod 16). With `sound_delay` the sound track
    starts that many seconds after the pictures; with `sound_seconds` it
    lasts that long."""
    boxes = "".join(",drawbox=x=%d*iw/11:y=0:w=iw/11+1:h=ih/8:color=white:t=fill:enable=mod(floor(n/%d)\\,2)"
                    % (bit, 2 ** bit) for bit in range(11))
    video = ("testsrc2=size=%s:rate=%s:duration=%d,drawbox=x=0:y=0:w=iw:h=ih/8:color=black:t=fill%s"
             % (size, rate, seconds, boxes))
    t = "(t+%g)" % sound_delay
    beep = "0.5*sin(2*PI*(400+150*mod(floor(%s)\\,16))*%s)*lt(mod(%s\\,1)\\,0.1)" % (t, t, t)
    sound = ["-f", "lavfi"]
    if sound_delay:
        sound += ["-itsoffset", str(sound_delay)]
    length = sound_seconds if sound_seconds is not None else seconds - sound_delay
    sound += ["-i", "aevalsrc=exprs=%s|%s:sample_rate=%d:duration=%g" % (beep, beep, SYNC_RATE, length)]
    return (["-f", "lavfi", "-i", video] + sound
            + ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", str(keyframes),
               "-sc_threshold", "0", "-c:a", "aac", "-b:a", "192k"])


# name, clip file, clip arguments, frame rate, driver settings
SYNC_CASES = [
    ("720p", "numbered-720p.mp4", numbered_clip("1280x720", "25", 24), "25", {"CONVOY_BENCH_UNTIL": "12"}),
    ("1080p50", "numbered-1080p50.mp4", numbered_clip("1920x1080", "50", 10, keyframes=100), "50",
     {"CONVOY_BENCH_UNTIL": "8"}),
    ("seek 3 s -> 14 s", "numbered-720p.mp4", numbered_clip("1280x720", "25", 24), "25",
     {"CONVOY_BENCH_SEEK": "3:14", "CONVOY_BENCH_UNTIL": "20"}),
    ("stall 400 ms at 5 s", "numbered-720p.mp4", numbered_clip("1280x720", "25", 24), "25",
     {"CONVOY_BENCH_STALL": "5:0.4", "CONVOY_BENCH_UNTIL": "10"}),
    ("sound 0.5 s late", "numbered-720p-late.mp4", numbered_clip("1280x720", "25", 12, sound_delay=0.5), "25",
     {"CONVOY_BENCH_UNTIL": "10"}),
    ("sound ends at 4 s of 10 s", "numbered-720p-short-sound.mp4", numbered_clip("1280x720", "25", 10, sound_seconds=4),
     "25", {"CONVOY_BENCH_SOUND_ENDS": "4"}),
]

# name, clip file, clip arguments, width, height
CPU_CASES = [
    ("H.264 1280x720 25 fps + AAC", "clip-720p-30s.mp4", CLIP_720P_30S, 1280, 720),
    ("MPEG-4 640x480 29.97 fps + MP3", "clip-mpeg4-mp3-30s.avi", CLIP_MPEG4_MP3, 640, 480),
]


def fitted(width, height, area):
    """The size a picture of width x height takes in the display area
    (aspect kept, even sizes)."""
    area_w, area_h = (int(v) for v in area.split("x"))
    scale = min(area_w / width, area_h / height)
    return int(width * scale) // 2 * 2, int(height * scale) // 2 * 2


def driver(tests):
    return [tests, "--gtest_also_run_disabled_tests", "--gtest_filter=PlayerBench.DISABLED_Run"]


def figure(pattern, text, default=None):
    match = re.search(pattern, text)
    return match.group(1) if match else default


def load():
    with open("/proc/loadavg", encoding="utf-8") as source:
        return " ".join(source.read().split()[:3])


def run_cpu(args, tests, work):
    print("Processor time, display %s, %d runs each, load before: %s" % (args.size, args.runs, load()))
    for name, file, clip_arguments, width, height in CPU_CASES:
        clip = make_media(os.path.join(work, file), clip_arguments, reuse=True)
        w, h = fitted(width, height, args.size)
        same = ["-vf", "scale=%d:%d:flags=area,format=bgra" % (w, h)]
        env = dict(os.environ, CONVOY_BENCH_INPUT=clip, CONVOY_BENCH_SIZE=args.size, CONVOY_BENCH_MODE="cpu")
        plain, single, players = [], [], []
        for _ in range(args.runs):
            plain.append(measured(["ffmpeg", "-v", "error", "-re", "-i", clip, "-f", "null", "-"]))
            single.append(measured(["ffmpeg", "-v", "error", "-re", "-threads", "1", "-i", clip] + same
                                   + ["-f", "null", "-"]))
            players.append(measured(driver(tests), env, output=True))
        pictures = [figure(r"BENCH pictures=(\d+)", p.output, "?") for p in players]
        # Each process's processor time varies by some 15 % from run to run
        # on a shared machine: the medians are compared.
        player, tool, tool1 = (median(m.cpu for m in runs) for runs in (players, plain, single))
        print("  %s: player %.2f s (pictures shown: %s), ffmpeg -re %.2f s, ffmpeg -re -threads 1 with scaling "
              "to %dx%d bgra %.2f s; ratios %.2f and %.2f (target <= 1.5); peak memory player %.0f MiB"
              % (name, player, " ".join(pictures), tool, w, h, tool1, player / tool, player / tool1,
                 median(p.peak for p in players) / 1024.0))
    run_paused(args, tests, work)
    print("  load after: %s" % load())


def run_paused(args, tests, work):
    """A paused preview: the process's processor time over 5 s of pause."""
    clip = make_media(os.path.join(work, CPU_CASES[0][1]), CPU_CASES[0][2], reuse=True)
    env = dict(os.environ, CONVOY_BENCH_INPUT=clip, CONVOY_BENCH_SIZE=args.size, CONVOY_BENCH_MODE="cpu",
               CONVOY_BENCH_PAUSE="2:5", CONVOY_BENCH_UNTIL="3")
    paused = [figure(r"BENCH_PAUSED processor=([\d.]+)", measured(driver(tests), env, output=True).output, "?")
              for _ in range(args.runs)]
    print("  paused at 2 s for 5 s: %s %% of a core (target < 0.5)" % " ".join(paused))


def run_sync(args, tests, work):
    print("Sync against the sound written by the disk driver (ms, picture minus sound; target +-45 after the "
          "first second), %d runs each" % args.runs)
    for name, file, clip_arguments, fps, settings in SYNC_CASES:
        clip = make_media(os.path.join(work, file), clip_arguments, reuse=True)
        env = dict(os.environ, CONVOY_BENCH_INPUT=clip, CONVOY_BENCH_SIZE=args.size, CONVOY_BENCH_MODE="sync",
                   CONVOY_BENCH_FPS=fps, CONVOY_BENCH_RATE=str(SYNC_RATE), **settings)
        for run in range(1, args.runs + 1):
            before = load()
            result = measured(driver(tests), env, output=True, check=False)
            worst = dict(re.findall(r"BENCH_WORST (\w+)=(-?[\d.]+)", result.output))
            medians = dict(re.findall(r"BENCH_WORST (\w+)=-?[\d.]+ median=(-?[\d.]+)", result.output))
            if not worst:
                sys.exit("no figures from the bench driver:\n" + (result.output + result.errors)[-2000:])
            parts = ["%s %s (median %s)" % (part, worst[part], medians[part]) for part in
                     ("start", "steady", "seek", "stall") if re.search(r"BENCH_WORST %s=\S+ median=\S+ pictures=[1-9]"
                                                                        % part, result.output)]
            counts = figure(r"BENCH (read=.*)", result.output, "")
            print("  %s, run %d (load %s): worst %s; %s" % (name, run, before, ", ".join(parts), counts))
            for line in re.findall(r"BENCH_(?:SEEK|STALL|PACE) (.*)", result.output):
                print("      " + line)


def main():
    parser = arguments(__doc__)
    parser.add_argument("--work", default=None)
    parser.add_argument("--size", default="640x360", help="display area of the player")
    parser.add_argument("--sync", action="store_true", help="measure the offsets of pictures and sound")
    parser.add_argument("--cpu", action="store_true", help="measure processor time (the default without --sync)")
    parser.add_argument("--paused", action="store_true", help="only the processor time of a paused preview")
    parser.add_argument("--runs", type=int, default=3, help="runs of each case (default 3)")
    args = parser.parse_args()
    tests = program(args.build, "tests-bin/convoy_player_tests")
    work = work_folder(args.work, "convoy-player-bench-")
    if args.paused:
        print("Paused preview, display %s, load before: %s" % (args.size, load()))
        run_paused(args, tests, work)
    elif args.cpu or not args.sync:
        run_cpu(args, tests, work)
    if args.sync:
        run_sync(args, tests, work)


if __name__ == "__main__":
    main()
