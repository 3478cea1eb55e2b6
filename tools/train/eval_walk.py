#!/usr/bin/python3
"""Runs a walking network (ONNX) in the physics world with fixed motion commands and prints a table of
achieved velocities against the commands, and falls.

The robots are the training environments' (the physics world of the stand-in server, one robot each, the
walking policy's own observation code), with no pushes. Each command runs --runs robots from slightly
different starting poses and headings for --seconds of game time (60 s for standing); the achieved velocity
is the mean over the time after the first 2 s, in the heading frame; a robot that falls is counted and its
velocity is taken up to its fall.

usage: eval_walk.py [--network FILE] [--runs N] [--seconds S]
"""
import argparse
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import onnx_mlp  # noqa: E402
from t1env import INFO, Envs  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
DT = 0.02
COMMANDS = [("stand", (0.0, 0.0, 0.0), 60.0),
            ("forward 0.3", (0.3, 0.0, 0.0), None),
            ("forward 0.5", (0.5, 0.0, 0.0), None),
            ("turn 0.3", (0.0, 0.0, 0.3), None),
            ("sideways 0.2", (0.0, 0.2, 0.0), None),
            ("backward 0.2", (-0.2, 0.0, 0.0), None)]
SETTLE = 2.0  # [s] not counted in the achieved velocity


def evaluate(network, command, seconds, runs, threads, seed):
    steps = int(round(seconds / DT))
    envs = Envs(runs, threads, seed, episode_steps=steps + 1, fixed_commands=True, joint_noise=0.02)
    envs.set_commands(np.tile(np.asarray(command, np.float32), (runs, 1)))
    obs, _ = envs.reset()
    alive = np.ones(runs, bool)
    sums = np.zeros((runs, 3))
    counted = np.zeros(runs)
    start = None
    for t in range(steps):
        obs, _, info, done, _ = envs.step(network(obs))
        if start is None:
            start = info[:, [INFO["POS_X"], INFO["POS_Y"]]].copy()
        fell = done & (info[:, INFO["FALLEN"]] > 0.5) & alive
        alive &= ~fell
        if t * DT >= SETTLE:
            v = info[:, [INFO["VX"], INFO["VY"], INFO["YAW_RATE"]]]
            sums[alive] += v[alive]
            counted[alive] += 1
    envs.close()
    mean = sums / np.maximum(counted, 1)[:, None]
    return mean, runs - alive.sum()


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--network", type=pathlib.Path, default=ROOT / "behavior/onnx/t12_policy.onnx")
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--seconds", type=float, default=20.0, help="per run, except standing (60 s)")
    p.add_argument("--threads", type=int, default=10)
    p.add_argument("--seed", type=int, default=3)
    args = p.parse_args(argv)
    network = onnx_mlp.Network(args.network)
    print(f"network {args.network}; {args.runs} runs per command; physics world of the training environments")
    print(f"{'command':<14} {'vx cmd':>7} {'vy cmd':>7} {'wz cmd':>7} | {'vx':>7} {'vy':>7} {'wz':>7} "
          f"{'(spread)':>9} | {'falls':>5} {'seconds':>7}")
    for name, command, seconds in COMMANDS:
        seconds = seconds or args.seconds
        mean, falls = evaluate(network, command, seconds, args.runs, args.threads, args.seed)
        m = mean.mean(0)
        spread = mean.std(0).max()
        print(f"{name:<14} {command[0]:7.2f} {command[1]:7.2f} {command[2]:7.2f} | {m[0]:7.3f} {m[1]:7.3f} "
              f"{m[2]:7.3f} {spread:9.3f} | {falls:2d}/{args.runs:<2d} {seconds:7.0f}", flush=True)


if __name__ == "__main__":
    main()
