#!/usr/bin/python3
"""Runs a walking network (ONNX) in the physics world with fixed motion commands and prints a table of
achieved velocities against the commands, and falls.

The robots are the training environments' (the physics world of the stand-in server, one robot each, the
walking policy's own observation code), with no pushes. Each command runs --runs robots from slightly
different starting poses and headings for --seconds of game time (60 s for standing); the achieved velocity
is the mean over the time after the first 2 s, in the heading frame; a robot that falls is counted and its
velocity is taken up to its fall.

The row "varied" draws a new command every second, as the decision rules' commands may change, and
shows the mean tracking error and the falls.

usage: eval_walk.py [--network FILE] [--runs N] [--seconds S] [--gain-scale S]
"""
import argparse
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import onnx_mlp  # noqa: E402
import walk_commands  # noqa: E402
from t1env import DT, INFO, Envs  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
# the walking commands of every evaluation, and one that changes every CHANGE_EVERY
COMMANDS = walk_commands.COMMANDS + [("varied (new every 1 s)", None, 60.0)]
CHANGE_EVERY = 1.0  # [s] the varied row draws a new command this often, as quickly as the decision rules may


def varied_command(rng, runs):
    """Commands like those of the decision rules: speed up to 0.5 m/s in any direction, turn up to 0.5 rad/s,
    or standing, or turning on the spot at 0.3 rad/s."""
    c = np.zeros((runs, 3), np.float32)
    heading = rng.uniform(-np.pi, np.pi, runs)
    speed = rng.uniform(0, 0.5, runs)
    c[:, 0], c[:, 1] = speed * np.cos(heading), speed * np.sin(heading)
    c[:, 2] = rng.uniform(-0.5, 0.5, runs)
    kind = rng.uniform(0, 1, runs)
    c[kind < 0.15] = 0
    c[(kind >= 0.15) & (kind < 0.3)] = (0, 0, 0.3)
    return c
SETTLE = 2.0  # [s] not counted in the achieved velocity


def evaluate(network, command, seconds, runs, threads, seed, gain_scale=None):
    """Mean achieved (vx, vy, wz) per run after SETTLE, the same of |command - achieved|, and the falls."""
    steps = int(round(seconds / DT))
    envs = Envs(runs, threads, seed, episode_steps=steps + 1, fixed_commands=True, joint_noise=0.02)
    if gain_scale is not None:
        envs.set_gain_scale(gain_scale)
    rng = np.random.default_rng(seed)
    commands = varied_command(rng, runs) if command is None else np.tile(np.asarray(command, np.float32), (runs, 1))
    envs.set_commands(commands)
    obs, _ = envs.reset()
    alive = np.ones(runs, bool)
    sums = np.zeros((runs, 3))
    counted = np.zeros(runs)
    # the error is taken on the mean velocity of each window of CHANGE_EVERY, so the sway within a step
    # does not count as an error
    every = int(round(CHANGE_EVERY / DT))
    window = np.zeros((runs, 3))
    errors = np.zeros((runs, 3))
    windows = np.zeros(runs)
    for t in range(steps):
        if t > 0 and t % every == 0:
            if t * DT > SETTLE:
                errors[alive] += np.abs(window / every - commands)[alive]
                windows[alive] += 1
            window[:] = 0
            if command is None:
                commands = varied_command(rng, runs)
                envs.set_commands(commands)
                obs, _ = envs.observe()
        obs, _, info, done, _ = envs.step(network(obs))
        fell = done & (info[:, INFO["FALLEN"]] > 0.5) & alive
        alive &= ~fell
        v = info[:, [INFO["VX"], INFO["VY"], INFO["YAW_RATE"]]]
        window += v
        if t * DT >= SETTLE:
            sums[alive] += v[alive]
            counted[alive] += 1
    envs.close()
    return sums / np.maximum(counted, 1)[:, None], errors / np.maximum(windows, 1)[:, None], runs - alive.sum()


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--network", type=pathlib.Path, default=ROOT / "behavior/onnx/t12_policy.onnx")
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--seconds", type=float, default=20.0, help="per run, except standing (60 s)")
    p.add_argument("--threads", type=int, default=10)
    p.add_argument("--seed", type=int, default=3)
    p.add_argument("--gain-scale", type=float, default=None,
                   help="gain multiplier S of the joint law (1: the real server's; default: the world's own)")
    args = p.parse_args(argv)
    network = onnx_mlp.Network(args.network)
    law = "" if args.gain_scale is None else f", gain multiplier S = {args.gain_scale:g}"
    print(f"network {args.network}; {args.runs} runs per command; physics world of the training environments{law}")
    print("achieved: mean after the first 2 s; error: mean |command - achieved| over windows of 1 s")
    print("| command | vx cmd | vy cmd | wz cmd | vx | vy | wz | error vx, vy, wz | falls | seconds |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name, command, seconds in COMMANDS:
        seconds = seconds or args.seconds
        mean, error, falls = evaluate(network, command, seconds, args.runs, args.threads, args.seed, args.gain_scale)
        m, e = mean.mean(0), error.mean(0)
        cmd = ("%.2f | %.2f | %.2f" % tuple(command)) if command else "- | - | -"
        got = "%.3f | %.3f | %.3f" % tuple(m) if command else "- | - | -"
        print(f"| {name} | {cmd} | {got} | {e[0]:.3f}, {e[1]:.3f}, {e[2]:.3f} | {falls}/{args.runs} | {seconds:.0f} |",
              flush=True)


if __name__ == "__main__":
    main()
