#!/usr/bin/python3
"""Writes the steps of the get-up from the back into the get-up from the front, after its roll.

The front routine rolls the robot onto its back and then plays the back routine's keyframes. Its file is
not symmetric (the roll is not), so the back routine's keyframes are written out per motor: a symmetric value v
gives -v to single joints and to both motors of a pitch pair, and +v (left) / -v (right) to a roll or yaw pair;
each keyframe carries its own kp and kd (the back file's when it names none), and a group's p_gains and d_gains
go to both of its motors.

Everything of the front file up to and including the line MARKER stays as it is (its header and the roll);
what follows is replaced. Run it after every change of the back routine:

usage: join_get_up.py [--front FILE] [--back FILE] [--output FILE]
"""
import argparse
import os
import pathlib
import sys

import yaml

ROOT = pathlib.Path(__file__).resolve().parents[2]
GET_UP = ROOT / "skills/keyframe/get_up"
MARKER = "  # the get-up from the back (get_up_back.yaml), written out per motor by tools/train/join_get_up.py"
# symmetry groups: their motors, left first, and whether the left motor takes +v rather than -v (roll and yaw pairs)
GROUPS = {
    "Head_yaw": (["Head_yaw"], False),
    "Head_pitch": (["Head_pitch"], False),
    "Shoulder_Pitch": (["Left_Shoulder_Pitch", "Right_Shoulder_Pitch"], False),
    "Shoulder_Roll": (["Left_Shoulder_Roll", "Right_Shoulder_Roll"], True),
    "Elbow_Pitch": (["Left_Elbow_Pitch", "Right_Elbow_Pitch"], False),
    "Elbow_Yaw": (["Left_Elbow_Yaw", "Right_Elbow_Yaw"], True),
    "Waist": (["Waist"], False),
    "Hip_Pitch": (["Left_Hip_Pitch", "Right_Hip_Pitch"], False),
    "Hip_Roll": (["Left_Hip_Roll", "Right_Hip_Roll"], True),
    "Hip_Yaw": (["Left_Hip_Yaw", "Right_Hip_Yaw"], True),
    "Knee_Pitch": (["Left_Knee_Pitch", "Right_Knee_Pitch"], False),
    "Ankle_Pitch": (["Left_Ankle_Pitch", "Right_Ankle_Pitch"], False),
    "Ankle_Roll": (["Left_Ankle_Roll", "Right_Ankle_Roll"], True),
}


def number(v):
    """the text of a number in the kind it was read in, so that it is sent as the back routine sends it: an
    integer as an integer, a real as a real (a negated 0.0 as -0.0)."""
    if isinstance(v, bool) or not isinstance(v, (int, float)):
        raise ValueError(f"{v!r} is not a number")
    return str(v) if isinstance(v, int) else repr(v)


def motors_of(group):
    """the motors of a symmetry group and whether it is a roll or yaw pair."""
    if group not in GROUPS:
        raise ValueError(f"'{group}' is not a symmetry group")
    return GROUPS[group]


def motor_values(group, v):
    """(motor, value) of a symmetric group's value v."""
    motors, inverted = motors_of(group)
    if len(motors) == 1:
        return [(motors[0], -v)]
    return [(motors[0], v if inverted else -v), (motors[1], -v)]


def per_motor_lines(back):
    """the lines of the back routine's keyframes, per motor."""
    if back.get("symmetry") is not True:
        raise ValueError("the back routine should be a symmetric file")
    lines = []
    for n, keyframe in enumerate(back["keyframes"], 1):
        lines.append(f"  # back {n}")
        lines.append(f"  - delta: {number(keyframe['delta'])}")
        lines.append(f"    kp: {number(keyframe.get('kp', back['kp']))}")
        lines.append(f"    kd: {number(keyframe.get('kd', back['kd']))}")
        lines.append("    motor_positions:")
        for group, v in keyframe["motor_positions"].items():
            lines += [f"      {motor}: {number(value)}" for motor, value in motor_values(group, v)]
        for key in ("p_gains", "d_gains"):
            if keyframe.get(key):
                lines.append(f"    {key}:")
                for group, gain in keyframe[key].items():
                    lines += [f"      {motor}: {number(gain)}" for motor in motors_of(group)[0]]
    return lines


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--front", type=pathlib.Path, default=GET_UP / "get_up_front.yaml")
    p.add_argument("--back", type=pathlib.Path, default=GET_UP / "get_up_back.yaml")
    p.add_argument("--output", type=pathlib.Path, help="where the joined file goes (default: the front file)")
    args = p.parse_args(argv)
    try:
        front = args.front.read_text().splitlines()
        if MARKER not in front:
            raise ValueError(f"{args.front} has no line\n{MARKER}")
        back = yaml.safe_load(args.back.read_text())
        if not isinstance(back, dict):
            raise ValueError(f"{args.back} is not a map")
        lines = front[: front.index(MARKER) + 1] + per_motor_lines(back)
    except KeyError as e:
        print(f"join_get_up: {args.back}: no key {e}", file=sys.stderr)
        return 1
    except (OSError, ValueError, TypeError, AttributeError, yaml.YAMLError) as e:
        print(f"join_get_up: {e}", file=sys.stderr)
        return 1
    output = args.output or args.front
    part = output.with_name(output.name + ".part")
    part.write_text("\n".join(lines) + "\n")
    os.replace(part, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
