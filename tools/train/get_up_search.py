#!/usr/bin/python3
"""Seeded evolution search over the keyframes of a get-up file, scored in the physics world by
build/tools/train/get_up_try (the player's own get-up skill and keyframe playback).

The searched numbers are the "delta" of every keyframe, the angles of the sagittal joints (Head_pitch,
Shoulder_Pitch, Shoulder_Roll, Elbow_Yaw, Hip_Pitch, Knee_Pitch, Ankle_Pitch; with --more-joints also
Elbow_Pitch and Hip_Roll) of every keyframe but the last (the standing pose stays the neutral pose), and the
"p_gains" entries (with --damping also every keyframe's "kd" and the "d_gains" entries); every angle stays within what the joints' ranges allow (ANGLE_LIMITS). They are changed in
place in the text of the file, so its comments and layout stay; the file's header comments describe the motion
and should be read against the tuned numbers. A file that does not name a joint in a keyframe keeps it out of
the search there, and --freeze K leaves the first K keyframes as they are. With --max-length S a routine whose
keyframes last longer than S seconds in all scores -1, so that a search keeps a margin to the 10 s a try allows.

Two ways to step (--method):
- "1+lambda" (the default): each generation draws lambda children around the parent with a common step size
  (grown by 1.2 when a child wins, shrunk by 0.85 otherwise) and scores parent and children on the same fresh
  seeds; the best of them is the next parent. The file written is the parent whose score on fresh seeds was
  the best so far.
- "cma": a covariance matrix adaptation evolution strategy over the numbers scaled by their spreads (STEP);
  each generation scores the mean and lambda samples on the same fresh seeds, moves the mean to the weighted
  best half and adapts the step size and the covariance. The file written is the mean of the generation whose
  mean scored best so far.

A score (--score) is the mean over the tries of
- "end" (the default): 2 × (up within 10 s) + torso height / 0.66 + uprightness at the end, at most 4;
- "peak": the same plus 2 × the best torso height / 0.66 × uprightness reached on the way, at most 6, so that
  routines that all end on the floor still differ in how far they rose;
- "upright": the "end" score plus 2 × the seconds the torso spent above 0.45 m and within 30 deg of upright,
  up to UPRIGHT_FULL, over UPRIGHT_FULL, at most 6, so that routines that rise and fall again differ in how long
  they stood.

With --neighbours, each candidate is tried --tries times in each of the settings named, as get_up_try lays them
(alone, or with a second robot: POSTURE front|back|left|right|upright, AT behind|ahead|left|right, GAP in metres),
always with "again" (a robot still fallen after a routine begins another, as the decision rules have it); its
score is the mean over the settings, and the successes shown are counted over all of them.

usage: get_up_search.py front|back [--start FILE] [--step F] [--seed S] [--minutes M] [--tries N] [--lambda L]
       [--workers W] [--output FILE] [--method 1+lambda|cma] [--score end|peak|upright] [--more-joints] [--damping]
       [--freeze K] [--keep-deltas] [--max-length S] [--neighbours alone|POSTURE:AT:GAP ...]
"""
import argparse
import concurrent.futures
import os
import pathlib
import sys
import tempfile
import time

import numpy as np

from keyframe_search import (TryFailed, keyframe_count, keyframe_numbers, length, read_values, run_try,
                             search_cma, search_one_plus_lambda, with_values)

ROOT = pathlib.Path(__file__).resolve().parents[2]
GET_UP = ROOT / "skills/keyframe/get_up"
NEUTRAL = ROOT / "skills/keyframe/poses/neutral/neutral.yaml"
SEARCHED_JOINTS = {"Head_pitch", "Shoulder_Pitch", "Shoulder_Roll", "Elbow_Yaw", "Hip_Pitch", "Knee_Pitch",
                   "Ankle_Pitch"}
MORE_JOINTS = {"Elbow_Pitch", "Hip_Roll"}  # searched too with --more-joints
STEP = {"delta": 0.15, "angle": 15.0, "gain": 30.0, "damping": 0.5}  # starting spread of each kind of number
# gains in N·m/rad as the server reads them (the file's value times the command builder's 1.2 and 1.1): stiff
# enough to hold a pose up to the force limits, and damping within what the explicit step tolerates on the light
# head and forearm links (armature 0.01 kg·m², 0.005 s)
LIMITS = {"delta": (0.1, 2.0), "gain": (5.0, 600.0), "damping": (0.3, 4.0)}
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
    "Elbow_Pitch": (-130, 130),    # -v in [-130.1, 130.1]
    "Hip_Roll": (-11, 90),         # +v in [-11.5, 90.0] (left), -v in [-90.0, 11.5] (right)
}
UPRIGHT_FULL = 2.0  # [s] of upright time where the "upright" score stops growing


def parameters(lines, joints=SEARCHED_JOINTS, freeze=0, damping=False, deltas=True):
    """(line index, kind, name) of each searched number in the file's lines; the first freeze keyframes keep
    their numbers; with damping, each keyframe's kd and its d_gains entries are searched too; without deltas,
    the keyframes' deltas are not."""
    found, count = [], keyframe_count(lines)
    for n, keyframe, section, name in keyframe_numbers(lines):
        if keyframe < freeze:
            continue
        if name is None:
            if deltas:
                found.append((n, "delta", None))
        elif section == "motor_positions" and name in joints and keyframe < count - 1:
            found.append((n, "angle", name))
        elif section == "p_gains":
            found.append((n, "gain", name))
        elif damping and (name == "kd" or section == "d_gains"):
            found.append((n, "damping", name))
    return found


def neighbour_words(setting):
    """get_up_try's words for one --neighbours setting: "alone" or POSTURE:AT:GAP."""
    if setting == "alone":
        return ["again"]
    posture, at, gap = setting.split(":")
    return ["neighbour", posture, "at", at, "gap", gap, "again"]


def setting(text):
    """an argparse type: one --neighbours setting, checked."""
    parts = text.split(":")
    ok = text == "alone" or (len(parts) == 3 and parts[0] in ("front", "back", "left", "right", "upright")
                             and parts[1] in ("behind", "ahead", "left", "right"))
    try:
        ok = ok and (text == "alone" or 0.2 <= float(parts[2]) <= 2.0)
    except ValueError:
        ok = False
    if not ok:
        raise argparse.ArgumentTypeError(f"{text}: should be alone or POSTURE:AT:GAP (e.g. back:left:0.45)")
    return text


def score(lines, side, tries, seed, network, workdir, tag, kind="end", max_length=None, settings=None):
    """(score, successes, output) of get_up_try for the file's lines (with settings, the mean score over them and
    the successes summed); score -1 when the routine is longer than max_length; TryFailed when the tool fails."""
    if max_length is not None and length(lines) > max_length:
        return -1.0, 0, f"keyframes last {length(lines):.2f} s, more than {max_length} s"
    path = pathlib.Path(workdir) / f"{side}_{tag}.yaml"
    path.write_text("\n".join(lines) + "\n")
    front = path if side == "front" else GET_UP / "get_up_front.yaml"
    back = path if side == "back" else GET_UP / "get_up_back.yaml"
    tool = ROOT / os.environ.get("BUILD", "build") / "tools/train/get_up_try"

    def read(words):
        value = float(words[1])
        if kind == "peak":
            value += 2.0 * float(words[5])
        elif kind == "upright":
            value += 2.0 * min(float(words[7]), UPRIGHT_FULL) / UPRIGHT_FULL
        return value, int(words[3].split("/")[0])

    command = [tool, front, back, NEUTRAL, network, side, tries, seed]
    if not settings:
        (value, up), output = run_try(command, read)
        return value, up, output
    results = [run_try(command + neighbour_words(s), read) for s in settings]
    return (sum(v for (v, _), _ in results) / len(results), sum(u for (_, u), _ in results),
            "".join(out for _, out in results))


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
    p.add_argument("--method", choices=["1+lambda", "cma"], default="1+lambda")
    p.add_argument("--score", choices=["end", "peak", "upright"], default="end")
    p.add_argument("--more-joints", action="store_true", help="search Elbow_Pitch and Hip_Roll too")
    p.add_argument("--damping", action="store_true", help="search each keyframe's kd and d_gains too")
    p.add_argument("--freeze", type=int, default=0, help="leave the first FREEZE keyframes as they are")
    p.add_argument("--keep-deltas", action="store_true",
                   help="leave every keyframe's delta as it is (a step more or less moves the timing of a rise)")
    p.add_argument("--max-length", type=float, help="score -1 for a routine whose keyframes last longer [s]")
    p.add_argument("--neighbours", nargs="+", type=setting, metavar="SETTING",
                   help="score over these settings: alone or POSTURE:AT:GAP")
    args = p.parse_args(argv)
    args.counted = args.tries * len(args.neighbours or [None])  # the tries behind a candidate's successes
    start = args.start or GET_UP / f"get_up_{args.side}.yaml"
    output = args.output or ROOT / os.environ.get("BUILD", "build") / f"get_up_{args.side}.yaml"
    lines = start.read_text().splitlines()
    params = parameters(lines, SEARCHED_JOINTS | MORE_JOINTS if args.more_joints else SEARCHED_JOINTS, args.freeze,
                        args.damping, not args.keep_deltas)
    spread = np.array([STEP[k] for _, k, _ in params])
    bounds = [ANGLE_LIMITS[name] if k == "angle" else LIMITS[k] for _, k, name in params]
    low = np.array([b[0] for b in bounds])
    high = np.array([b[1] for b in bounds])
    # a starting file with targets beyond the joints' ranges is brought into them first
    parent = np.clip(read_values(lines, params), low, high)
    rng = np.random.default_rng(args.seed)
    t0 = time.time()
    print(f"{args.side}: {len(params)} numbers searched from {start} ({args.method}, score {args.score})", flush=True)
    with tempfile.TemporaryDirectory() as workdir, concurrent.futures.ThreadPoolExecutor(args.workers) as pool:
        def evaluate(candidates, generation):
            seed = args.seed * 100_003 + generation
            jobs = [pool.submit(score, with_values(lines, params, c), args.side, args.tries, seed, args.network,
                                workdir, f"{generation}_{k}", args.score, args.max_length, args.neighbours)
                    for k, c in enumerate(candidates)]
            return [j.result() for j in jobs]

        try:
            if args.method == "cma":
                best_score = search_cma(args, lines, params, parent, spread, low, high, rng, evaluate, output, t0)
            else:
                best_score = search_one_plus_lambda(args, lines, params, parent, spread, low, high, rng, evaluate,
                                                    output, t0)
        except TryFailed as e:
            sys.exit(f"get_up_search.py: a try failed, so the search stops: {e}")
    print(f"best file: {output} (last score {best_score:.3f})")


if __name__ == "__main__":
    main()
