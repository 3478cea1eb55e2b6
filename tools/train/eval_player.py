#!/usr/bin/python3
"""Measures the real player with a walking network in the stand-in server's physics world, from the
server's --record.

Commands: for each fixed motion command, one game of six `run_player --walk-command VX,VY,WZ` (numbers 2 to
7, each from its own start position; the ball out of their way) against `sim_server --world physics`; the
achieved velocity of each robot is its mean over the record after the first 2 s of play, in the frame of its
own heading, up to its first fall if it falls.

Games (--games N): N games of seven players with their decision rules (the goalkeeper going to its point,
the field players chasing the ball or taking their places), each with the ball placed somewhere else at
kick-off, for --game-seconds of play; it counts the falls from standing or walking (not the ups and downs of a
get-up), the falls after which the robot stood again, and how far the ball was moved.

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
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = ROOT / os.environ.get("BUILD", "build")
KICKOFF = 3.0  # [s] of BeforeKickOff before play
SETTLE = 2.0  # [s] of play not counted in the achieved velocity
NUMBERS = [2, 3, 4, 5, 6, 7]
COMMANDS = [("stand", (0.0, 0.0, 0.0), 60.0),
            ("forward 0.3", (0.3, 0.0, 0.0), None),
            ("forward 0.5", (0.5, 0.0, 0.0), None),
            ("forward 0.7", (0.7, 0.0, 0.0), None),
            ("backward 0.3", (-0.3, 0.0, 0.0), None),
            ("left 0.3", (0.0, 0.3, 0.0), None),
            ("right 0.3", (0.0, -0.3, 0.0), None),
            ("turn 0.5", (0.0, 0.0, 0.5), None),
            ("turn 1.0", (0.0, 0.0, 1.0), None)]


def yaw_of(q):
    w, x, y, z = q
    return math.atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z))


def player_tree(workdir):
    """A player tree of its own in workdir (the program and its keyframes), so that the network under test
    can sit beside the program."""
    shutil.copy2(BUILD / "run_player", workdir / "run_player")
    shutil.copytree(BUILD / "skills", workdir / "skills")
    (workdir / "behavior/onnx").mkdir(parents=True)


def play(workdir, network, players, seconds, ball):
    """Runs the server and the players of the tree in workdir (player_tree) with network as their walking
    network; returns the record's lines as objects."""
    shutil.copy2(network, workdir / "behavior/onnx/t12_policy.onnx")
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
            time.sleep(0.05)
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


# a fallen record is a new fall when the robot has stood (torso higher than STANDING_HEIGHT for STANDING_TIME)
# since its last fall: a get-up passes the fallen height back and forth before it stands
STANDING_HEIGHT = 0.55  # [m]
STANDING_TIME = 1.0  # [s]


def falls_of(track):
    """number of falls from standing or walking, and of those after which the robot stood again"""
    falls, up_again, stood, tall_since = 0, 0, False, None
    for t, _, _, z, _, fallen in track:
        tall_since = (t if tall_since is None else tall_since) if z > STANDING_HEIGHT and not fallen else None
        if not stood and tall_since is not None and t - tall_since >= STANDING_TIME - 1e-9:
            stood = True
            up_again += 1 if falls > 0 else 0
        if fallen and stood:
            falls += 1
            stood = False
    return falls, up_again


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
    print("| game | ball at kick-off | falls | up again | ball moved [m] | ball at the end |")
    print("|---|---|---|---|---|---|")
    total = 0
    for g in range(games):
        ball = (round(float(rng.uniform(-25, 25)), 1), round(float(rng.uniform(-15, 15)), 1))
        lines = play(workdir, network, [(n, []) for n in range(1, 8)], seconds, ball)
        by_robot = tracks(lines)
        counts = [falls_of(t) for t in by_robot.values()]
        falls, up_again = sum(c[0] for c in counts), sum(c[1] for c in counts)
        total += falls
        balls = [line["ball"] for line in lines]
        moved = sum(math.dist(a[:2], b[:2]) for a, b in zip(balls, balls[1:]))
        end = balls[-1]
        print(f"| {g + 1} | ({ball[0]:.1f}, {ball[1]:.1f}) | {falls} | {up_again} | {moved:.2f} | "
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
        player_tree(workdir)
        print(f"network {args.network}; physics world of sim_server, through run_player")
        if args.only != "games":
            commands_table(workdir, args.network, args.seconds)
        if args.only != "commands":
            games_table(workdir, args.network, args.games, args.game_seconds, args.ball_seed)


if __name__ == "__main__":
    main()
