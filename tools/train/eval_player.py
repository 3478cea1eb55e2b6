#!/usr/bin/python3
"""Measures the real player with a walking network in the stand-in server's physics world, from the
server's --record.

Commands: for each fixed motion command, one game of six `run_player --walk-command VX,VY,WZ` (numbers 2 to
7, each from its own start position; the ball out of their way) against `sim_server --world physics`; the
achieved velocity of each robot is its mean over the record after the first 2 s of play, in the frame of its
own heading, up to its first fall if it falls.

Games (--games N): N games of seven players with their decision rules (the goalkeeper going to its point,
the field players chasing the ball or taking their places), each with the ball placed somewhere else at
kick-off, for --game-seconds of play; it counts falls, the lowest torso, and how far the ball was moved.

usage: eval_player.py [--network FILE] [--seconds S] [--games N] [--game-seconds S] [--ball-seed N]
                      [--only commands|games]
"""
import argparse
import json
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = ROOT / os.environ.get("BUILD", "build")
KICKOFF = 3.0  # [s] of BeforeKickOff before play
SETTLE = 2.0  # [s] of play not counted in the achieved velocity
NUMBERS = [2, 3, 4, 5, 6, 7]
COMMANDS = [("stand", (0.0, 0.0, 0.0), 60.0),
            ("forward 0.3", (0.3, 0.0, 0.0), None),
            ("forward 0.5", (0.5, 0.0, 0.0), None),
            ("turn 0.3", (0.0, 0.0, 0.3), None),
            ("sideways 0.2", (0.0, 0.2, 0.0), None),
            ("backward 0.2", (-0.2, 0.0, 0.0), None)]


def yaw_of(q):
    w, x, y, z = q
    return math.atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z))


def play(workdir, network, players, seconds, ball):
    """Runs the server and the players; returns the record's lines as objects."""
    record = pathlib.Path(workdir) / "record.jsonl"
    log = open(pathlib.Path(workdir) / "server.log", "w+")
    server = subprocess.Popen([str(BUILD / "sim/sim_server"), "--world", "physics", "--port", "0", "--cycle-time", "0",
                               "--wait-players", str(len(players)), "--kickoff-time", str(KICKOFF),
                               "--duration", str(KICKOFF + seconds), "--ball", f"{ball[0]},{ball[1]}",
                               "--record", str(record)], stderr=log, stdout=subprocess.DEVNULL)
    clients = []
    try:
        port = None
        for _ in range(400):
            log.seek(0)
            for line in log:
                if line.startswith("[INFO] listening on 127.0.0.1:"):
                    port = line.rsplit(":", 1)[1].strip()
            if port or server.poll() is not None:
                break
            subprocess.run(["sleep", "0.05"])
        if not port:
            log.seek(0)
            sys.exit("eval_player: the server did not start:\n" + log.read())
        player = workdir / "run_player"
        for number, extra in players:
            clients.append(subprocess.Popen([str(player), "-n", str(number), "-t", "Tavrelings", "--port", port] + extra,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if server.wait(timeout=600) != 0:
            log.seek(0)
            sys.exit("eval_player: the server failed:\n" + log.read())
    finally:
        for p in [server] + clients:
            if p.poll() is None:
                p.kill()
            p.wait()
        log.close()
    return [json.loads(line) for line in record.read_text().splitlines()]


def tracks(lines):
    """number -> list of (t, x, y, z, yaw, fallen) in play"""
    out = {}
    for line in lines:
        if line["pm"] == "BeforeKickOff":
            continue
        for r in line["robots"]:
            out.setdefault(r["number"], []).append((line["t"], *r["pos"], yaw_of(r["quat"]), r["fallen"]))
    return out


def achieved(track):
    """mean (vx, vy, wz) in the heading frame after SETTLE up to the first fall, and whether it fell"""
    start = track[0][0] + SETTLE
    fell = any(p[5] for p in track)
    used = [p for p in track if p[0] >= start - 1e-9]
    if fell:
        first_fall = next(p[0] for p in track if p[5])
        used = [p for p in used if p[0] < first_fall]
    if len(used) < 2:
        return np.full(3, np.nan), fell
    # the way travelled, each step in the heading frame at its start, and the angle turned
    way = np.zeros(3)
    for a, b in zip(used, used[1:]):
        c, s = math.cos(a[4]), math.sin(a[4])
        dx, dy = b[1] - a[1], b[2] - a[2]
        dyaw = (b[4] - a[4] + math.pi) % (2 * math.pi) - math.pi
        way += np.array([c * dx + s * dy, -s * dx + c * dy, dyaw])
    return way / (used[-1][0] - used[0][0]), fell


def falls_of(track):
    """number of times the robot went from upright to fallen"""
    return sum(1 for a, b in zip(track, track[1:]) if b[5] and not a[5]) + (1 if track and track[0][5] else 0)


def commands_table(workdir, network, seconds):
    print(f"commands: {len(NUMBERS)} run_player --walk-command each (numbers {NUMBERS[0]}-{NUMBERS[-1]}), "
          f"achieved = mean after the first {SETTLE:.0f} s of play, m/s and rad/s")
    print("| command | vx cmd | vy cmd | wz cmd | vx | vy | wz | worst vx, vy, wz | falls | seconds |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name, command, length in COMMANDS:
        length = length or seconds
        text = ",".join(f"{c:g}" for c in command)
        lines = play(workdir, network, [(n, ["--walk-command", text]) for n in NUMBERS], length, (0.0, 19.0))
        results = [achieved(t) for t in tracks(lines).values()]
        v = np.array([r[0] for r in results])
        falls = sum(r[1] for r in results)
        mean = np.nanmean(v, axis=0)
        worst = v[np.nanargmax(np.abs(v - np.array(command)), axis=0), range(3)]
        print(f"| {name} | {command[0]:.2f} | {command[1]:.2f} | {command[2]:.2f} | {mean[0]:.3f} | {mean[1]:.3f} | "
              f"{mean[2]:.3f} | {worst[0]:.3f}, {worst[1]:.3f}, {worst[2]:.3f} | {falls}/{len(results)} | "
              f"{length:.0f} |", flush=True)


def games_table(workdir, network, games, seconds, ball_seed):
    # where the ball lies at each kick-off [m], team frame: seeded, anywhere on the field but near its edges
    rng = np.random.default_rng(ball_seed)
    print(f"games: seven run_player with their decision rules, {seconds:.0f} s of play each")
    print("| game | ball at kick-off | falls | lowest torso [m] | ball moved [m] | ball at the end |")
    print("|---|---|---|---|---|---|")
    total = 0
    for g in range(games):
        ball = (round(float(rng.uniform(-25, 25)), 1), round(float(rng.uniform(-15, 15)), 1))
        lines = play(workdir, network, [(n, []) for n in range(1, 8)], seconds, ball)
        by_robot = tracks(lines)
        falls = sum(falls_of(t) for t in by_robot.values())
        total += falls
        lowest = min(p[3] for t in by_robot.values() for p in t)
        balls = [line["ball"] for line in lines]
        moved = sum(math.dist(a[:2], b[:2]) for a, b in zip(balls, balls[1:]))
        end = balls[-1]
        print(f"| {g + 1} | ({ball[0]:.1f}, {ball[1]:.1f}) | {falls} | {lowest:.3f} | {moved:.2f} | "
              f"({end[0]:.1f}, {end[1]:.1f}) |", flush=True)
    print(f"falls in {games} games: {total}")


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--network", type=pathlib.Path, default=ROOT / "behavior/onnx/t12_policy.onnx")
    p.add_argument("--seconds", type=float, default=20.0, help="of play per command, except standing (60 s)")
    p.add_argument("--games", type=int, default=10)
    p.add_argument("--game-seconds", type=float, default=60.0)
    p.add_argument("--ball-seed", type=int, default=7, help="seed of the ball's places at the games' kick-offs")
    p.add_argument("--only", choices=["commands", "games"])
    args = p.parse_args(argv)
    for program in ("run_player", "sim/sim_server"):
        if not (BUILD / program).exists():
            sys.exit(f"eval_player: {BUILD / program} is missing: build first (make build)")
    with tempfile.TemporaryDirectory() as workdir:
        workdir = pathlib.Path(workdir)
        # a player tree of its own, so that the network under test sits beside the program
        shutil.copy2(BUILD / "run_player", workdir / "run_player")
        shutil.copytree(BUILD / "skills", workdir / "skills")
        (workdir / "behavior/onnx").mkdir(parents=True)
        shutil.copy2(args.network, workdir / "behavior/onnx/t12_policy.onnx")
        print(f"network {args.network}; physics world of sim_server, through run_player")
        if args.only != "games":
            commands_table(workdir, args.network, args.seconds)
        if args.only != "commands":
            games_table(workdir, args.network, args.games, args.game_seconds, args.ball_seed)


if __name__ == "__main__":
    main()
