#!/usr/bin/env python3
"""Converts a folder of damaged media files with convoy-cli and tells how the
program coped: conversions done, failures with their messages, and crashes,
hangs and runaway outputs, which must never happen.

    damaged_sweep.py CLI FOLDER [--profile NAME]... [--batch N] [--timeout S]

The files go in batches of N (default 25) per profile, each batch one run of
CLI with its own home folder and output folder. A batch that crashes or hangs
is run again file by file, so every crash is pinned on its file. Exit status
1 when anything crashed, hung or ran away.

The folder comes from make_damaged_corpus.py.
"""

import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile

RUNAWAY_BYTES = 50 * 1024 * 1024


def run_batch(cli, profile, files, timeout, home):
    """The JSON lines of one run: (status, {file: (state, message)}, outputs)."""
    output = os.path.join(home, "out")
    os.makedirs(output, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), QT_QPA_PLATFORM="offscreen")
    command = [cli, "convert", "--profile", profile, "--output", output, "--overwrite", "--jobs", "1", "--json"]
    try:
        done = subprocess.run(command + files, env=env, capture_output=True, text=True, errors="replace",
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return "hang", {}, []
    states = {}
    for line in done.stdout.splitlines():
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if event.get("index", -1) >= 0 and event.get("state") in ("finished", "failed", "skipped"):
            states[files[event["index"]]] = (event["state"], event.get("message", ""))
    outputs = [os.path.join(output, name) for name in os.listdir(output)]
    status = "ok" if done.returncode in (0, 1) else f"crash (status {done.returncode})"
    if status != "ok":
        status += ": " + done.stderr.strip().splitlines()[-1][:200] if done.stderr.strip() else ""
    return status, states, outputs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli")
    parser.add_argument("folder")
    parser.add_argument("--profile", action="append")
    parser.add_argument("--batch", type=int, default=25)
    parser.add_argument("--timeout", type=int, default=300)
    args = parser.parse_args()
    profiles = args.profile or ["MP4 Video (H.264 + AAC) (.mp4)", "MP3 Audio (.mp3)"]
    # A name the program does not know would count every batch as a crash.
    known = subprocess.run([args.cli, "profiles"], capture_output=True, text=True).stdout.splitlines()
    unknown = [name for name in profiles if name not in known]
    if unknown:
        sys.exit(f"unknown profile: {', '.join(unknown)} (see {args.cli} profiles)")
    files = sorted(os.path.join(args.folder, f) for f in os.listdir(args.folder))
    bad = []
    tally = collections.Counter()
    messages = collections.Counter()
    for profile in profiles:
        for start in range(0, len(files), args.batch):
            batch = files[start: start + args.batch]
            with tempfile.TemporaryDirectory() as home:
                status, states, outputs = run_batch(args.cli, profile, batch, args.timeout, home)
                for path in outputs:
                    if os.path.getsize(path) > RUNAWAY_BYTES:
                        bad.append((profile, path, f"runaway output of {os.path.getsize(path)} bytes"))
            if status != "ok":
                states = {}
                for path in batch:
                    with tempfile.TemporaryDirectory() as home:
                        single, one, _ = run_batch(args.cli, profile, [path], args.timeout, home)
                    if single != "ok":
                        bad.append((profile, path, single))
                        tally["crashed or hung"] += 1
                    states.update(one)
            for path in batch:
                state, message = states.get(path, ("no result", ""))
                tally[state] += 1
                if state == "failed":
                    messages[message] += 1
            print(f"[{profile}] {start + len(batch)}/{len(files)}: {status}", file=sys.stderr, flush=True)
    print(f"{len(files)} files x {len(profiles)} profiles")
    for state, count in sorted(tally.items()):
        print(f"  {state}: {count}")
    print("failure messages:")
    for message, count in messages.most_common():
        print(f"  {count:4d}  {message}")
    for profile, path, what in bad:
        print(f"BAD [{profile}] {path}: {what}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
