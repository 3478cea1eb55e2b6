#!/usr/bin/python3
"""Seeded evolution search over the keyframes of the kick file, scored in the physics world by
build/tools/train/kick_try (the player's own kick skill and keyframe playback, each command acting one cycle
late as in the server's default loop).

The searched numbers are the "delta" and "kp" of every keyframe but the last, and the angles of the legs' joints
and the waist (with --arms also the shoulders' pitch and roll) in those keyframes; the last keyframe, the walking
pose that hands over to the walk, stays as it is. Every angle stays within its joint's range (kick_try ranges).
They are changed in place in the text of the file, so its comments and layout stay. A routine whose keyframes
last longer than --max-length seconds scores -1.

The score of a candidate is kick_try's, half of the tries with the right foot and half with the left one (the
mirror image of the file; --foot right or left: every try with that foot, the file the right foot's routine or the
left foot's, NAME_left.yaml beside the right foot's file, which the kick plays instead of the mirror image), its
tries brought to the kick as --from and --hold say (kick_try's "from" and "hold": by default walking at the
arrival commands of the player's approach, then --hold seconds of the walk's standing step; with several holds or
both ways, a foot's tries are shared among them): the mean over the tries of 2 × the share of the 3 s after the
kick's start with the robot up, plus, with k = min(travel along the aim, 12 m) / 6 - min(direction error,
90 deg) / 30, 1 + k for a robot standing at the end and k / 4 for one that fell.
The steps are get_up_search.py's: the (1 + lambda) evolution (default) or CMA-ES (--method cma).

usage: kick_search.py [--start FILE] [--output FILE] [--minutes M] [--tries N] [--lambda L] [--workers W]
       [--seed S] [--step F] [--method 1+lambda|cma] [--arms] [--max-length S]
       [--from walking|standing|walking,standing] [--hold S[,S...]] [--foot both|right|left] [--right FILE]
       [--mirror]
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

import get_up_search
import keyframe_search

ROOT = pathlib.Path(__file__).resolve().parents[2]
KICK = ROOT / "skills/kick/kick.yaml"
LEG_JOINTS = {side + joint for side in ("Left_", "Right_")
              for joint in ("Hip_Pitch", "Hip_Roll", "Hip_Yaw", "Knee_Pitch", "Ankle_Pitch", "Ankle_Roll")}
SEARCHED_JOINTS = LEG_JOINTS | {"Waist"}
ARM_JOINTS = {side + joint for side in ("Left_", "Right_") for joint in ("Shoulder_Pitch", "Shoulder_Roll")}
GAIN_LIMITS = (20.0, 400.0)  # a keyframe's kp, as the file gives it


def tool():
    return ROOT / os.environ.get("BUILD", "build") / "tools/train/kick_try"


def joint_ranges():
    """{readable name: (low, high)} in whole degrees inside each joint's range, from kick_try ranges."""
    out = subprocess.run([str(tool()), "ranges"], capture_output=True, text=True, check=True).stdout
    ranges = {}
    for line in out.splitlines():
        name, low, high = line.split()
        ranges[name] = (float(np.ceil(float(low))), float(np.floor(float(high))))
    return ranges


def parameters(lines, joints):
    """(line index, kind, name) of each searched number: the delta and kp of every keyframe but the last and the
    angles of the named joints in them."""
    found, count = [], keyframe_search.keyframe_count(lines)
    for n, keyframe, section, name in keyframe_search.keyframe_numbers(lines):
        if keyframe < 0 or keyframe >= count - 1:
            continue
        if name is None:
            found.append((n, "delta", None))
        elif section is None and name == "kp":
            found.append((n, "gain", "kp"))
        elif section == "motor_positions" and name in joints:
            found.append((n, "angle", name))
    return found


MIRRORED = re.compile(r"Roll|Yaw|yaw|Waist")  # the joints about an x or z axis, whose mirror image changes sign


def mirrored(lines):
    """the lines of a keyframe file with readable motor names turned into its mirror image, as the kick skill
    mirrors a routine: the names of a left and right pair trade places, and the angles of the joints about an x or
    z axis (roll, yaw, the waist) change sign; gains keep theirs."""
    out, section = [], None
    for line in lines:
        body, sep, comment = line.partition("#")
        m = re.match(r"(\s+)(\w+):\s*(-?\d+(?:\.\d+)?)?\s*$", body)
        if m and m.group(3) is None:
            section = m.group(2)
        elif re.match(r"\s*- delta:", body):
            section = None
        if m and m.group(3) is not None and section in ("motor_positions", "p_gains", "d_gains"):
            name = m.group(2)
            image = ("Right_" + name[5:] if name.startswith("Left_") else
                     "Left_" + name[6:] if name.startswith("Right_") else name)
            value = m.group(3)
            if section == "motor_positions" and MIRRORED.search(name) and float(value) != 0:
                value = value[1:] if value.startswith("-") else "-" + value
            body = f"{m.group(1)}{image}: {value}" + (" " if sep else "")
        out.append(body + sep + comment)
    return out


def score(lines, tries, seed, network, workdir, tag, max_length, arrivals=((),), foot="both", right_lines=None):
    """(score, standing, output) of kick_try for the file's lines, half the tries (rounded up) with the right foot
    and half with the left one (foot "both"), or all with one foot: with "left", the lines are the left foot's file
    beside the right foot's right_lines; arrivals the words of kick_try's arrival options, a foot's tries shared
    among them (the first ones taking one more when they do not share evenly); TryFailed when the tool fails."""
    if max_length is not None and keyframe_search.length(lines) > max_length:
        return -1.0, 0, f"keyframes last {keyframe_search.length(lines):.2f} s, more than {max_length} s"
    path = pathlib.Path(workdir) / f"kick_{tag}.yaml"
    if foot == "left":
        path.write_text("\n".join(right_lines) + "\n")
        (pathlib.Path(workdir) / f"kick_{tag}_left.yaml").write_text("\n".join(lines) + "\n")
    else:
        path.write_text("\n".join(lines) + "\n")
    total, standing, text = 0.0, 0, ""

    def read(words):
        fields = dict(zip(words[::2], words[1::2]))
        return float(fields["score"]), int(fields["standing"].split("/")[0])

    feet = (("right", (tries + 1) // 2), ("left", tries // 2)) if foot == "both" else ((foot, tries),)
    for foot, foot_tries in feet:
        for k, arrival in enumerate(arrivals):
            share = foot_tries // len(arrivals) + (1 if k < foot_tries % len(arrivals) else 0)
            if share == 0:
                continue
            (share_score, share_standing), output = keyframe_search.run_try(
                [tool(), path, network, foot, share, seed, *arrival], read)
            total += share_score * share
            standing += share_standing
            text += output
    return total / tries, standing, text


def arrivals_from(text):
    """the ways of --from: walking, standing or both separated by a comma"""
    words = text.split(",")
    if not words or any(w not in ("walking", "standing") for w in words) or len(set(words)) < len(words):
        raise argparse.ArgumentTypeError(f"{text}: should be walking, standing or walking,standing")
    return words


def holds(text):
    """the seconds of --hold: one number or several separated by commas, each from 0 to 10"""
    try:
        values = [float(word) for word in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text}: should be seconds, S or S,S,...") from None
    if not all(0.0 <= v <= 10.0 for v in values):
        raise argparse.ArgumentTypeError(f"{text}: each hold should be from 0 to 10 s")
    return values


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--start", type=pathlib.Path, default=KICK, help="file to start from (default: the shipped one)")
    p.add_argument("--output", type=pathlib.Path, help="where the best file goes (default: build/kick.yaml)")
    p.add_argument("--network", type=pathlib.Path, default=ROOT / "behavior/onnx/t12_policy.onnx")
    p.add_argument("--minutes", type=float, default=10.0)
    p.add_argument("--tries", type=int, default=10, help="tries per candidate, half of them with each foot")
    p.add_argument("--lambda", dest="lam", type=int, default=8)
    p.add_argument("--workers", type=int, default=2)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--step", type=float, default=1.0, help="starting step size, times the spreads of STEP")
    p.add_argument("--method", choices=["1+lambda", "cma"], default="1+lambda")
    p.add_argument("--arms", action="store_true", help="search the shoulders' pitch and roll too")
    p.add_argument("--max-length", type=float, default=1.4,
                   help="score -1 for a routine whose keyframes last longer [s]")
    p.add_argument("--from", dest="arrive", type=arrivals_from, default=["walking"],
                   help="the tries walk to the kick at the approach's arrival commands, or stand still first; "
                        "walking,standing: the tries are shared among both (the walking ones among the holds)")
    p.add_argument("--hold", type=holds, default=[0.0],
                   help="seconds of the walk's standing step between the walking and the kick; several, S,S,...: "
                        "the tries are shared among them")
    p.add_argument("--foot", choices=["both", "right", "left"], default="both",
                   help="the tries kick with both feet (the left one the file's mirror image) or one: the file is "
                        "that foot's routine")
    p.add_argument("--right", type=pathlib.Path, default=KICK,
                   help="with --foot left, the right foot's file beside the searched one (default: the shipped one)")
    p.add_argument("--mirror", action="store_true", help="start from the mirror image of the start file")
    args = p.parse_args(argv)
    arrivals = [("from", "walking", "hold", str(hold)) for hold in args.hold if "walking" in args.arrive]
    arrivals += [("from", "standing")] if "standing" in args.arrive else []
    name = "kick_left.yaml" if args.foot == "left" else "kick.yaml"
    output = args.output or ROOT / os.environ.get("BUILD", "build") / name
    lines = args.start.read_text().splitlines()
    if args.mirror:
        lines = mirrored(lines)
    right_lines = args.right.read_text().splitlines()
    params = parameters(lines, SEARCHED_JOINTS | ARM_JOINTS if args.arms else SEARCHED_JOINTS)
    ranges = joint_ranges()
    spread = np.array([get_up_search.STEP[k] for _, k, _ in params])
    bounds = [ranges[name] if k == "angle" else GAIN_LIMITS if k == "gain" else get_up_search.LIMITS[k]
              for _, k, name in params]
    low = np.array([b[0] for b in bounds])
    high = np.array([b[1] for b in bounds])
    parent = np.clip(keyframe_search.read_values(lines, params), low, high)
    rng = np.random.default_rng(args.seed)
    t0 = time.time()
    print(f"kick: {len(params)} numbers searched from {args.start} ({args.method})", flush=True)
    with tempfile.TemporaryDirectory() as workdir, concurrent.futures.ThreadPoolExecutor(args.workers) as pool:
        def evaluate(candidates, generation):
            seed = args.seed * 100_003 + generation
            jobs = [pool.submit(score, keyframe_search.with_values(lines, params, c), args.tries, seed, args.network,
                                workdir, f"{generation}_{k}", args.max_length, arrivals, args.foot, right_lines)
                    for k, c in enumerate(candidates)]
            return [j.result() for j in jobs]

        search = keyframe_search.search_cma if args.method == "cma" else keyframe_search.search_one_plus_lambda
        try:
            best_score = search(args, lines, params, parent, spread, low, high, rng, evaluate, output, t0)
        except keyframe_search.TryFailed as e:
            sys.exit(f"kick_search.py: a try failed, so the search stops: {e}")
    print(f"best file: {output} (last score {best_score:.3f})")


if __name__ == "__main__":
    main()
