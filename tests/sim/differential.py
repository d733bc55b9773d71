#!/usr/bin/env python3
"""Random 8051 programs run in kasm51-sim and in the ucsim simulator s51
(Debian package sdcc-ucsim) from one state; after the same number of
instructions PC, A, B, PSW, SP, DPTR, every internal RAM byte, every SFR
and the machine cycles must agree.

  differential.py KASM51_SIM [--count N] [--seed S] [--chip 8051|8052]
                  [--keep DIR] [--jobs J]

The programs come from tests/sim/random_programs.py, seeds S to S+N-1
(the same seeds give the same programs); each failure shows the program's
listing and the differences, and with --keep its Intel HEX stays in DIR to
be run again by hand:
  kasm51-sim DIR/pSEED.hex --steps STEPS --dump
Exits 0 when all agree, 1 on a difference, 77 (skipped) when s51 or
kasm51-sim is missing.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_programs as rp  # noqa: E402
import simulators as sims  # noqa: E402

BATCH = 250        # programs per s51 process


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kasm51_sim")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--chip", default="8051", choices=["8051", "8052"])
    parser.add_argument("--keep")
    parser.add_argument("--timers", action="store_true",
                        help="timers 0 and 1 run through every program (no interrupts)")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    parser.add_argument("--show", type=int, default=3, help="failures shown in full")
    parser.add_argument("--bisect", action="store_true",
                        help="for each failure shown in full, find the first step that differs")
    args = parser.parse_args()

    missing = sims.tools_missing(args.kasm51_sim)
    if missing:
        print("not installed: %s: skipped" % ", ".join(missing))
        return 77

    with tempfile.TemporaryDirectory(prefix="kasm51-differential.") as scratch:
        work = args.keep or scratch
        os.makedirs(work, exist_ok=True)
        return run(args, work)


def run(args, work):
    seeds = range(args.seed, args.seed + args.count)
    programs = {}
    opcodes = set()
    for seed in seeds:
        made = rp.Made(seed, args.chip, args.timers)
        made.path = os.path.join(work, "p%d.hex" % seed)
        with open(made.path, "w") as f:
            f.write(sims.intel_hex(made.code))
        programs[seed] = made
        opcodes |= made.opcodes

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        batches = [list(seeds[i:i + BATCH]) for i in range(0, len(seeds), BATCH)]
        s51_jobs = [pool.submit(run_batch, batch, programs, args.chip, work, n)
                    for n, batch in enumerate(batches)]
        kasm_jobs = {seed: pool.submit(sims.run_kasm51_sim, args.kasm51_sim,
                                       programs[seed].path, programs[seed].steps, args.chip)
                     for seed in seeds}
        theirs = {}
        for job in s51_jobs:
            theirs.update(job.result())
        mine = {seed: job.result() for seed, job in kasm_jobs.items()}

    failures = 0
    kinds = {}
    wild = 0
    for seed in seeds:
        made = programs[seed]
        if not made.inside and theirs[seed].get("pc") not in (made.final, made.final + 1):
            wild += 1
        diffs = sims.compare(mine[seed], theirs[seed], args.chip)
        if not diffs:
            continue
        failures += 1
        for d in diffs:
            kinds[d.split(":")[0]] = kinds.get(d.split(":")[0], 0) + 1
        if failures <= args.show:
            print("=== seed %d (%s, %d steps): %d differences" % (
                seed, args.chip, made.steps, len(diffs)))
            print("\n".join("  " + d for d in diffs[:40]))
            print("\n".join(made.listing))
            if args.bisect:
                bisect(args, made, work)
        elif failures <= 50:
            print("=== seed %d: %s" % (seed, "; ".join(diffs[:4])))

    print("%d programs (%s, seeds %d-%d), %d differ" % (
        len(seeds), args.chip, seeds[0], seeds[-1], failures))
    if kinds:
        print("differences by kind: " + ", ".join(
            "%s %d" % (k, n) for k, n in sorted(kinds.items(), key=lambda kv: -kv[1])))
    status = 1 if failures else 0
    # The generator's own promises: every opcode but A5h is made, and a
    # program run for all its steps ends in its final loop.
    if len(seeds) >= 200:
        left_out = sorted(set(range(256)) - opcodes - {0xA5})
        if left_out:
            print("FAIL: no program has the opcodes " + " ".join("%02Xh" % o for o in left_out))
            status = 1
    if wild:
        print("FAIL: %d programs did not end in their final loop in s51" % wild)
        status = 1
    return status


def bisect(args, made, work):
    """The first step count after which the two states differ."""
    def differs(steps):
        theirs = sims.run_s51([(made.path, [], steps)], args.chip, work)[0]
        mine = sims.run_kasm51_sim(args.kasm51_sim, made.path, steps, args.chip)
        return sims.compare(mine, theirs, args.chip)
    low, high = 0, made.steps          # the states agree after `low` steps, not after `high`
    while high - low > 1:
        middle = (low + high) // 2
        if differs(middle):
            high = middle
        else:
            low = middle
    trace = subprocess.run([args.kasm51_sim, made.path, "--steps", str(high), "--trace"]
                           + (["--chip", args.chip] if args.chip != "8051" else []),
                           capture_output=True, text=True).stdout.splitlines()
    print("first difference after step %d:" % high)
    print("\n".join("  " + line for line in trace[-3:]))
    print("\n".join("  " + d for d in differs(high)))


def run_batch(batch, programs, chip, work, n):
    batch_dir = os.path.join(work, "batch%d" % n)
    os.makedirs(batch_dir, exist_ok=True)
    runs = [(programs[seed].path, [], programs[seed].steps) for seed in batch]
    return dict(zip(batch, sims.run_s51(runs, chip, batch_dir)))


if __name__ == "__main__":
    sys.exit(main())
