#!/usr/bin/python3
"""Seeded (1 + lambda) evolution search over the keyframes of a get-up file, scored in the physics world by
build/tools/train/get_up_try (the player's own get-up skill and keyframe playback).

The searched numbers are the "delta" of every keyframe, the angles of the sagittal joints (Head_pitch,
Shoulder_Pitch, Shoulder_Roll, Elbow_Yaw, Hip_Pitch, Knee_Pitch, Ankle_Pitch) of every keyframe but the last
(the standing pose stays the neutral pose), and the "p_gains" entries; every angle stays within what the
joints' ranges allow (ANGLE_LIMITS). They are changed in place in the text
of the file, so its comments and layout stay; the file's header comments describe the motion and should be
read against the tuned numbers.

Each generation draws lambda children around the parent with a common step size (grown by 1.2 when a child
wins, shrunk by 0.85 otherwise) and scores parent and children on the same fresh seeds: a score is the mean
over the tries of 2 × (up within 10 s) + torso height / 0.66 + uprightness, at most 4.

usage: get_up_search.py front|back [--start FILE] [--step F] [--seed S] [--minutes M] [--tries N] [--lambda L] [--workers W] [--output FILE]
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[2]
GET_UP = ROOT / "skills/keyframe/get_up"
NEUTRAL = ROOT / "skills/keyframe/poses/neutral/neutral.yaml"
SEARCHED_JOINTS = {"Head_pitch", "Shoulder_Pitch", "Shoulder_Roll", "Elbow_Yaw", "Hip_Pitch", "Knee_Pitch",
                   "Ankle_Pitch"}
STEP = {"delta": 0.15, "angle": 15.0, "gain": 10.0}  # starting spread of each kind of number
LIMITS = {"delta": (0.1, 2.0), "gain": (5.0, 150.0)}
# the values v a symmetric file may give each group so that every motor's target lies in its joint's range
# [deg], in whole degrees since the file holds them so: single joints and pitch pairs send -v, the inverted
# pairs +v left and -v right
ANGLE_LIMITS = {
    "Head_pitch": (-69, 20),       # -v in [-20.1, 69.9]
    "Shoulder_Pitch": (-69, 189),  # -v in [-189.6, 69.9]
    "Shoulder_Roll": (-99, 90),    # +v in [-99.7, 90.0] (left), -v in [-90.0, 99.7] (right)
    "Elbow_Yaw": (-139, 0),        # +v in [-139.8, 0] (left), -v in [0, 139.8] (right)
    "Hip_Pitch": (-90, 103),       # -v in [-103.1, 90.0]
    "Knee_Pitch": (-134, 0),       # -v in [0, 134.1]
    "Ankle_Pitch": (-20, 49),      # -v in [-49.8, 20.1]
}
NUMBER = re.compile(r"(-?\d+(?:\.\d+)?)\s*$")


def parameters(lines):
    """(line index, kind, name) of each searched number in the file's lines."""
    found, keyframe, section = [], -1, None
    count = sum(1 for line in lines if re.match(r"\s*- delta:", line))
    for n, line in enumerate(lines):
        stripped = line.split("#")[0].rstrip()
        if re.match(r"\s*- delta:", stripped):
            keyframe += 1
            section = None
            found.append((n, "delta", None))
            continue
        m = re.match(r"\s+(\w+):\s*$", stripped)
        if m:
            section = m.group(1)
            continue
        m = re.match(r"\s+(\w+):\s*(-?\d+(?:\.\d+)?)$", stripped)
        if not m or keyframe < 0:
            continue
        name = m.group(1)
        if section == "motor_positions" and name in SEARCHED_JOINTS and keyframe < count - 1:
            found.append((n, "angle", name))
        elif section == "p_gains":
            found.append((n, "gain", name))
    return found


def read_values(lines, params):
    return np.array([float(NUMBER.search(lines[n].split("#")[0]).group(1)) for n, _, _ in params])


def with_values(lines, params, values):
    out = list(lines)
    for (n, kind, _), v in zip(params, values):
        text = f"{v:.2f}" if kind == "delta" else f"{v:.0f}"
        body, sep, comment = out[n].partition("#")
        body = NUMBER.sub(text, body.rstrip()) + (" " if sep else "")
        out[n] = body + sep + comment
    return out


def score(lines, side, tries, seed, network, workdir, tag):
    path = pathlib.Path(workdir) / f"{side}_{tag}.yaml"
    path.write_text("\n".join(lines) + "\n")
    front = path if side == "front" else GET_UP / "get_up_front.yaml"
    back = path if side == "back" else GET_UP / "get_up_back.yaml"
    tool = ROOT / os.environ.get("BUILD", "build") / "tools/train/get_up_try"
    out = subprocess.run([str(tool), str(front), str(back), str(NEUTRAL), str(network), side, str(tries), str(seed)],
                         capture_output=True, text=True)
    if out.returncode != 0:
        return -1.0, 0, out.stderr.strip()
    last = out.stdout.strip().splitlines()[-1].split()
    return float(last[1]), int(last[3].split("/")[0]), out.stdout


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("side", choices=["front", "back"])
    p.add_argument("--start", type=pathlib.Path, help="file to start from (default: the shipped one)")
    p.add_argument("--output", type=pathlib.Path, help="where the best file goes (default: build/get_up_<side>.yaml)")
    p.add_argument("--network", type=pathlib.Path, default=ROOT / "behavior/onnx/t12_policy.onnx")
    p.add_argument("--minutes", type=float, default=10.0)
    p.add_argument("--tries", type=int, default=6)
    p.add_argument("--lambda", dest="lam", type=int, default=8)
    p.add_argument("--workers", type=int, default=2)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--step", type=float, default=1.0, help="starting step size, times the spreads of STEP")
    args = p.parse_args(argv)
    start = args.start or GET_UP / f"get_up_{args.side}.yaml"
    output = args.output or ROOT / os.environ.get("BUILD", "build") / f"get_up_{args.side}.yaml"
    lines = start.read_text().splitlines()
    params = parameters(lines)
    spread = np.array([STEP[k] for _, k, _ in params])
    bounds = [ANGLE_LIMITS[name] if k == "angle" else LIMITS[k] for _, k, name in params]
    low = np.array([b[0] for b in bounds])
    high = np.array([b[1] for b in bounds])
    # a starting file with targets beyond the joints' ranges is brought into them first
    parent = np.clip(read_values(lines, params), low, high)
    rng = np.random.default_rng(args.seed)
    factor = args.step
    best_score = -1.0
    t0 = time.time()
    generation = 0
    print(f"{args.side}: {len(params)} numbers searched from {start}", flush=True)
    with tempfile.TemporaryDirectory() as workdir, concurrent.futures.ThreadPoolExecutor(args.workers) as pool:
        while time.time() - t0 < 60 * args.minutes:
            seed = args.seed * 100_003 + generation
            children = [np.clip(parent + factor * spread * rng.standard_normal(len(params)), low, high)
                        for _ in range(args.lam)]
            candidates = [parent] + children
            jobs = [pool.submit(score, with_values(lines, params, c), args.side, args.tries, seed, args.network,
                                workdir, f"{generation}_{k}") for k, c in enumerate(candidates)]
            results = [j.result() for j in jobs]
            scores = [r[0] for r in results]
            best = int(np.argmax(scores))
            if best > 0:
                parent = candidates[best]
                factor = min(3.0, factor * 1.2)
            else:
                factor = max(0.1, factor * 0.85)
            best_score = scores[best]
            output.write_text("\n".join(with_values(lines, params, parent)) + "\n")
            print(f"generation {generation:4d}  parent {scores[0]:.3f} ({results[0][1]}/{args.tries} up)  best "
                  f"{scores[best]:.3f} ({results[best][1]}/{args.tries} up)  step x{factor:.2f}  "
                  f"{time.time() - t0:5.0f} s", flush=True)
            generation += 1
    print(f"best file: {output} (last score {best_score:.3f})")


if __name__ == "__main__":
    main()
