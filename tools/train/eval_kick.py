#!/usr/bin/python3
"""Measures the kick and the attacking rules through the real player (run_player --tactics attack) against the
stand-in server's physics world (sim_server --world physics), in its default loop (each reply acting one cycle
after the message it answers) unless --loop sequential, in lock-step as fast as the players answer.

Standing (--standing-tries N per foot): player 5 of the left team alone, beamed to (-10, 0) facing +x, the ball
put in front of its right (left) foot: the shot's aim, 0.8 m to the ball's side of the opponent goal's centre, lies
1.1 deg to that side of +x, so that each foot's kick pose (facing the aim less the angle that foot's routine sends
the ball to the left, Kick::direction) lies within the pose's heading tolerance of the beam's heading and the robot
kicks without turning first (a robot that turns into its pose nudges the ball with its feet). The ball lies
0.15-0.25 m between the sole's front edge and the ball (the sole's front edge 0.12 m ahead of the torso), its
centre up to 3 cm to either side of the foot's middle line, seeded. At kick-off the attacking rules find the robot
in the kick pose and kick once the walk has held it there. A try's kick is the ball's first move of more than
0.3 m; its travel is how far the ball then went along the aim (the way from the ball to the shot's aim) and its
direction the angle from the aim to its way (positive to the left; the table gives the median of the angles' sizes,
the direction error, and of the signed angles), both once it rests (or 10 s after kick-off); the robot stands after
when it is up (torso above 0.5 m, not fallen) at the end and did not fall on the way; contact to standing is from
the ball's first move (the kick's start is not in the record: the rules hold the pose until the ball has been seen,
then for the standing the kick needs, and the foot meets the ball 0.2-0.3 s into the routine; kick_try gives the
kick's start to standing) to the first moment after it from which the torso stood tall and upright (above 0.55 m,
within 15 deg of upright) for 0.5 s.

Approach (--approach-tries N): player 6, beamed to (-9, -9) facing +x, with the ball 1-3 m away at any bearing;
a kick within 8 s of kick-off (the ball's speed above 1 m/s with the robot's torso within 0.8 m of it: a kick, not
a push) and of those, the ball's travel towards the goal (along +x) by the time it rests of at least 3 m. Then, by
the ball's bearing from the start (ahead, beside, behind), where the time goes: the median time until the robot is
near its pose (the ball 0.3-0.6 m ahead of its torso and within 0.22 m to a side) and from there to the kick (the
last steps into the pose and the second of standing in it), the tries whose ball moved more than 0.1 m before the
kick (a touch of the walking feet: at the kick-off it is the set play's kick, and the rules then keep the robot off
the ball for 5 s) and those in which the robot fell (a robot falling onto the ball can count as a kick).

Games (--games N): N games of 5 minutes (--game-seconds) of the attacking rules (left) against today's rules
(right), N of the attacking rules on both sides and N of today's rules on both sides, game k with the ball at
the first kick-off at a place of its own (GAME_BALLS, up to 1 m from the centre; from one place lock-step games
repeat nearly the same game): goals per game, wins, own
goals (a goal whose last robot within 0.4 m of the ball before it belonged to the team that conceded it) and
falls per robot-minute (falls from standing or walking, as eval_player counts them); then where the ball was played:
the seconds a game during which only the left team's robots, only the right team's, both or neither were at the
ball (a torso within 1 m) and how far it went towards the right goal meanwhile, and the set plays but the kick-offs
(how many, how long each lasted), and each side's falls by what the robot did in the 2 s before
(record_analysis.fall_causes: kicking, touching another robot, walking or turning beyond the walk's training range,
at the ball, other). --jobs games run at once; --pairing LEFT,RIGHT plays only that pairing
(repeatable), --records DIR keeps each game's record, --attack-arg ARG gives the attacking players one more
run_player argument (repeatable).

usage: eval_kick.py [--standing-tries N] [--approach-tries N] [--games N] [--game-seconds S] [--seed S]
                    [--jobs J] [--only standing|approach|games] [--pairing LEFT,RIGHT]...
                    [--records DIR] [--attack-arg ARG]... [--loop default|sequential]
"""
import argparse
import concurrent.futures
import math
import pathlib
import random
import shutil
import statistics
import sys
import tempfile

import eval_player as ep
import player_games as pg
import record_analysis as ra

# [m] the beam place of player NUMBER (facing +x) of the approach tries
START = (-9.0, -9.0)
NUMBER = 6
# [m] the beam place of player STANDING_NUMBER (facing +x) of the standing tries: on the field's middle line, so
# that the shot's aim from a ball in front of either foot lies within 1.1 deg of +x and the kick poses of both feet
# within the pose's heading tolerance of the beam's heading
STANDING_START = (-10.0, 0.0)
STANDING_NUMBER = 5
SOLE_FRONT = 0.12  # [m] the sole's front edge ahead of the torso origin in the walking pose
BALL_RADIUS = 0.11  # [m]
FOOT_SIDE = 0.106  # [m] a foot's middle line to the side of the torso
GOAL = (27.5, 0.0)
SHOT_Y = 0.8  # [m] the shot's aim lies this far to the ball's side of the goal's centre (the attacking rules')
KICK_MOVE = 0.3  # [m] the ball's first move of more than this is the kick
KICK_SPEED = 1.0  # [m/s] a ball faster than this near the robot has been kicked
KICK_NEAR = 0.8  # [m]
REST_SPEED = 0.05  # [m/s]
STAND_HOLD = 0.5  # [s]
UP_HEIGHT = 0.5  # [m]
TALL_HEIGHT = 0.55  # [m] the torso of a robot standing again after the kick
TALL_COS = math.cos(math.radians(15.0))  # and its tilt from upright at most


def run_one(network, ball, seconds, number=NUMBER):
    """the record of one game of player number alone with the attacking rules and the ball at ball"""
    with tempfile.TemporaryDirectory() as workdir:
        workdir = pathlib.Path(workdir)
        pg.player_tree(workdir)
        # the carrier shoots from anywhere (else it dribbles out of shooting range)
        return pg.play(workdir, network, [(ep.TEAMS[0], number, ["--tactics", "attack", "--shoot-range", "100"])],
                       seconds, ball)


def in_play(lines):
    return [line for line in lines if line["pm"] != "BeforeKickOff"]


def me(line):
    return line["robots"][0]


def standing_try(network, foot, rng):
    ahead = SOLE_FRONT + BALL_RADIUS + rng.uniform(0.15, 0.25)
    side = (FOOT_SIDE if foot == "left" else -FOOT_SIDE) + rng.uniform(-0.03, 0.03)
    ball = (STANDING_START[0] + ahead, STANDING_START[1] + side)
    lines = in_play(run_one(network, ball, 12.0, STANDING_NUMBER))
    aim = math.atan2(math.copysign(SHOT_Y, ball[1]) - ball[1], GOAL[0] - ball[0])
    moved = next((line for line in lines if math.dist(line["ball"][:2], ball) > KICK_MOVE), None)
    fell = any(me(line)["fallen"] for line in lines)
    end = lines[-1]
    standing = not fell and me(end)["pos"][2] > UP_HEIGHT
    way = (end["ball"][0] - ball[0], end["ball"][1] - ball[1])
    travel = way[0] * math.cos(aim) + way[1] * math.sin(aim)
    error = 180.0
    if math.hypot(*way) > KICK_MOVE:
        error = math.degrees((math.atan2(way[1], way[0]) - aim + math.pi) % (2 * math.pi) - math.pi)
    to_standing = None
    if moved is not None and standing:
        up_since = None
        for line in lines:
            if line["t"] < moved["t"]:
                continue
            _, qx, qy, _ = me(line)["quat"]
            up = me(line)["pos"][2] > TALL_HEIGHT and 1 - 2 * (qx * qx + qy * qy) > TALL_COS
            up_since = (up_since if up_since is not None else line["t"]) if up else None
            if up_since is not None and line["t"] - up_since >= STAND_HOLD - 1e-9:
                to_standing = up_since - moved["t"]
                break
    return travel if moved else 0.0, error if moved else 180.0, standing, to_standing


def standing_table(network, tries, seed, jobs):
    print(f"kick from standing: player {STANDING_NUMBER} at {STANDING_START} facing +x (the kick poses for the goal), "
          f"the ball 0.15-0.25 m ahead of the chosen foot's sole, +-3 cm sideways; {tries} tries per foot, seed {seed}")
    print("| foot | median travel [m] | 90 % of tries at least [m] | median direction error [deg] | standing after | "
          "median signed direction [deg] | contact to standing: median, longest [s] |")
    print("|---|---|---|---|---|---|---|")
    for foot in ("right", "left"):
        rng = random.Random(f"{seed}-{foot}")
        rngs = [random.Random(rng.random()) for _ in range(tries)]
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(lambda r: standing_try(network, foot, r), rngs))
        travels = sorted(r[0] for r in results)
        errors = [abs(r[1]) for r in results]
        # the signed direction of the kicks that moved the ball (positive to the left of the aim)
        directions = [r[1] for r in results if abs(r[1]) < 180.0]
        standing = sum(1 for r in results if r[2])
        times = [r[3] for r in results if r[3] is not None]
        p10 = travels[int(0.1 * (len(travels) - 1))]
        print(f"| {foot} | {statistics.median(travels):.2f} | {p10:.2f} | {statistics.median(errors):.1f} | "
              f"{standing}/{tries} | {statistics.median(directions) if directions else float('nan'):+.1f} | "
              f"{statistics.median(times) if times else float('nan'):.2f}, "
              f"{max(times) if times else float('nan'):.2f} |", flush=True)


# [m] the robot is near its kick pose once the ball lies this far ahead of its torso and at most NEAR_SIDE to a side
NEAR_AHEAD = (0.3, 0.6)
NEAR_SIDE = 0.22
# the bearings of the ball from the robot's start, by which the approach table is split [deg]
SECTORS = [("ahead (up to 45 deg)", 0.0, 45.0), ("beside (45-100 deg)", 45.0, 100.0), ("behind (100-180 deg)", 100.0, 180.0)]


def approach_try(network, rng):
    """(kicked within 8 s, the ball's travel towards the goal after it, the bearing [deg], when the robot was first
    near its pose and when it kicked [s from kick-off, None if never], the ball's move before the kick [m], fell)"""
    r, bearing = rng.uniform(1.0, 3.0), rng.uniform(-math.pi, math.pi)
    ball = (START[0] + r * math.cos(bearing), START[1] + r * math.sin(bearing))
    lines = in_play(run_one(network, ball, 16.0))
    start = lines[0]["t"]
    kick_at = None
    for a, b in zip(lines, lines[1:]):
        speed = math.dist(a["ball"][:2], b["ball"][:2]) / (b["t"] - a["t"])
        if speed > KICK_SPEED and math.dist(me(a)["pos"][:2], a["ball"][:2]) < KICK_NEAR:
            kick_at = a
            break
    near = None
    for line in lines:
        x, y = me(line)["pos"][:2]
        yaw = ra.yaw_of(me(line)["quat"])
        dx, dy = line["ball"][0] - x, line["ball"][1] - y
        ahead, side = math.cos(yaw) * dx + math.sin(yaw) * dy, -math.sin(yaw) * dx + math.cos(yaw) * dy
        if NEAR_AHEAD[0] < ahead < NEAR_AHEAD[1] and abs(side) < NEAR_SIDE:
            near = line["t"] - start
            break
    moved = math.dist(lines[0]["ball"][:2], (kick_at or lines[-1])["ball"][:2])
    fell = any(me(line)["fallen"] for line in lines)
    kick_time = kick_at["t"] - start if kick_at else None
    if kick_at is None or kick_time > 8.0:
        return False, 0.0, math.degrees(bearing), near, kick_time, moved, fell
    # where the ball rests after the kick, or the record's end
    rest = lines[-1]
    after = [line for line in lines if line["t"] > kick_at["t"] + 0.5]
    for a, b in zip(after, after[1:]):
        if math.dist(a["ball"][:2], b["ball"][:2]) / (b["t"] - a["t"]) < REST_SPEED:
            rest = a
            break
    return True, rest["ball"][0] - kick_at["ball"][0], math.degrees(bearing), near, kick_time, moved, fell


def median_or_dash(values):
    return f"{statistics.median(values):.1f}" if values else "-"


def approach_table(network, tries, seed, jobs):
    rng = random.Random(f"{seed}-approach")
    rngs = [random.Random(rng.random()) for _ in range(tries)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda r: approach_try(network, r), rngs))
    kicked = sum(1 for r in results if r[0])
    far = sum(1 for r in results if r[0] and r[1] >= 3.0)
    ever = sum(1 for r in results if r[4] is not None)
    print(f"approach and kick: player {NUMBER} at {START}, the ball 1-3 m away at any bearing, aim at the goal; {tries} "
          f"tries, seed {seed}: a kick within 8 s in {kicked}; of those, 3 m or more towards the goal in {far} "
          f"(a kick within the tries' 16 s in {ever})", flush=True)
    # where the time goes: until the robot is near its pose (the ball 0.3-0.6 m ahead of the torso, within 0.22 m to
    # a side), and from there to the kick (the last steps into the pose and the standing in it)
    print("| ball's bearing | tries | kick within 8 s | median time to near the pose [s] | median near to kick [s] | "
          "ball moved before the kick (> 0.1 m) | fell |")
    print("|---|---|---|---|---|---|---|")
    for name, low, high in SECTORS:
        rows = [r for r in results if low <= abs(r[2]) < high or (high == 180.0 and abs(r[2]) >= low)]
        to_near = [r[3] for r in rows if r[3] is not None]
        near_to_kick = [r[4] - r[3] for r in rows if r[3] is not None and r[4] is not None and r[4] >= r[3]]
        print(f"| {name} | {len(rows)} | {sum(1 for r in rows if r[0])} | {median_or_dash(to_near)} | "
              f"{median_or_dash(near_to_kick)} | {sum(1 for r in rows if r[5] > 0.1)} | {sum(1 for r in rows if r[6])} |",
              flush=True)


# [m] where the ball lies at the first kick-off of game k (k modulo their number): lock-step games of the
# physics world from one place repeat nearly the same game, so that the games start from places of their own
GAME_BALLS = [(0.0, 0.0), (0.5, 0.5), (-0.5, 0.5), (0.5, -0.5), (-0.5, -0.5), (0.0, 1.0)]


def game(network, rules, seconds, index, records=None):
    """(score for the left, score for the right, falls, robot-minutes) of game index of two teams of seven; with
    records (a folder), its record is kept there as LEFT-RIGHT-INDEX.jsonl"""
    with tempfile.TemporaryDirectory() as workdir:
        workdir = pathlib.Path(workdir)
        pg.player_tree(workdir)
        players = [(team, n, ["--tactics", rule] + (ATTACK_ARGS if rule == "attack" else []))
                   for team, rule in zip(ep.TEAMS, rules) for n in range(1, 8)]
        lines = pg.play(workdir, network, players, seconds, GAME_BALLS[index % len(GAME_BALLS)])
        if records is not None:
            shutil.copy2(workdir / "record.jsonl", records / f"{rules[0]}-{rules[1]}-{index + 1}.jsonl")
    by_robot = ra.tracks(lines)
    falls = {team: sum(len(ra.downs_of(t)) for key, t in by_robot.items() if key[0] == team) for team in ep.TEAMS}
    minutes = {team: sum(t[-1][0] - t[0][0] for key, t in by_robot.items() if key[0] == team) / 60.0
               for team in ep.TEAMS}
    score = lines[-1].get("score", [0, 0])
    causes = {side: ra.fall_causes(lines, side) for side in ("left", "right")}
    return score, falls, minutes, own_goals(lines), ra.ball_near(lines), ra.set_plays(lines), causes


# more run_player arguments of the attacking players in the games (main sets them)
ATTACK_ARGS = []
TOUCH = 0.4  # [m] a robot's torso this near the ball touched it


def own_goals(lines):
    """goals whose last robot near the ball belonged to the team that conceded them"""
    own, last_team, before = 0, None, [0, 0]
    for line in lines:
        near = [r for r in line["robots"] if math.dist(r["pos"][:2], line["ball"][:2]) < TOUCH]
        if near:
            last_team = min(near, key=lambda r: math.dist(r["pos"][:2], line["ball"][:2]))["team"]
        score = line.get("score", before)
        for side in (0, 1):
            if score[side] > before[side] and last_team == ep.TEAMS[1 - side]:
                own += score[side] - before[side]
        before = list(score)
    return own


PAIRINGS = [("attack", "default"), ("attack", "attack"), ("default", "default")]


def pairing(text):
    """LEFT,RIGHT: the rules of the two teams"""
    rules = tuple(text.split(","))
    if len(rules) != 2 or any(r not in ("attack", "default") for r in rules):
        raise argparse.ArgumentTypeError(f"{text!r}: the pairing should be LEFT,RIGHT, each attack or default")
    return rules


def games_table(network, games, seconds, jobs, pairings=PAIRINGS, records=None):
    if records is not None:
        records.mkdir(parents=True, exist_ok=True)
    for rules in pairings:
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(lambda k: game(network, rules, seconds, k, records), range(games)))
        print(f"{games} games of {seconds:.0f} s, {ep.TEAMS[0]} ({rules[0]}) left against {ep.TEAMS[1]} ({rules[1]})")
        print("| game | score | falls left | falls right |")
        print("|---|---|---|---|")
        for g, (score, falls, *_) in enumerate(results):
            print(f"| {g + 1} | {score[0]}:{score[1]} | {falls[ep.TEAMS[0]]} | {falls[ep.TEAMS[1]]} |")
        goals = [sum(r[0][0] for r in results), sum(r[0][1] for r in results)]
        wins = sum(1 for r in results if r[0][0] > r[0][1])
        for side, team in enumerate(ep.TEAMS):
            f = sum(r[1][team] for r in results)
            m = sum(r[2][team] for r in results)
            print(f"{team} ({rules[side]}): {goals[side] / games:.2f} goals per game, {f} falls in {m:.1f} "
                  f"robot-minutes ({f / max(m, 1e-9):.3f} per robot-minute)")
        print(f"wins of the left: {wins} of {games}; own goals {sum(r[3] for r in results)}")
        near = {who: [sum(r[4][who][i] for r in results) / games for i in (0, 1)] for who in ra.AT_BALL}
        print(f"at the ball (a torso within {ra.AT_BALL_NEAR} m), seconds a game and the ball's way towards the "
              "right goal: " + ", ".join(f"{who} {near[who][0]:.0f} s ({near[who][1]:+.1f} m)" for who in ra.AT_BALL))
        plays = {}
        for r in results:
            for mode, (count, length) in r[5].items():
                plays.setdefault(mode, [0, 0.0])
                plays[mode][0] += count
                plays[mode][1] += length
        print("set plays: " + (", ".join(f"{mode} {count} ({length / count:.1f} s each)"
                                         for mode, (count, length) in sorted(plays.items())) or "none"))
        print(f"falls by what the robot did in the {ra.BEFORE_FALL:.0f} s before (record_analysis.fall_causes): " +
              "; ".join(f"{side} " + ", ".join(f"{cause} {sum(r[6][side][cause] for r in results)}"
                                               for cause in ra.FALL_CAUSES) for side in ("left", "right")),
              flush=True)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--network", type=pathlib.Path, default=pg.ROOT / "behavior/onnx/t12_policy.onnx")
    p.add_argument("--standing-tries", type=ep.count, default=50, help="tries per foot")
    p.add_argument("--approach-tries", type=ep.count, default=50)
    p.add_argument("--games", type=ep.count, default=6, help="games of each pairing of rules")
    p.add_argument("--game-seconds", type=float, default=300.0)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--jobs", type=ep.count, default=4, help="tries or games run at once")
    p.add_argument("--only", choices=["standing", "approach", "games"])
    p.add_argument("--pairing", type=pairing, action="append",
                   help="LEFT,RIGHT rules of one pairing of the games (repeatable; default the three pairings "
                        "attack,default attack,attack default,default)")
    p.add_argument("--loop", choices=["default", "sequential"], default="default")
    p.add_argument("--records", type=pathlib.Path, help="a folder to keep each game's record in (LEFT-RIGHT-GAME.jsonl)")
    p.add_argument("--attack-arg", action="append", default=[], metavar="ARG",
                   help="one more run_player argument of the attacking players in the games (repeatable), e.g. "
                        "--attack-arg=--shoot-range --attack-arg=12")
    args = p.parse_args(argv)
    ATTACK_ARGS[:] = args.attack_arg
    pg.LOOP_ARGS[:] = ["--loop", args.loop]
    if not (pg.BUILD / "run_player").exists():
        sys.exit(f"eval_kick.py: no {pg.BUILD / 'run_player'}: build first (make build)")
    if args.only in (None, "standing"):
        standing_table(args.network, args.standing_tries, args.seed, args.jobs)
    if args.only in (None, "approach"):
        approach_table(args.network, args.approach_tries, args.seed, args.jobs)
    if args.only in (None, "games"):
        games_table(args.network, args.games, args.game_seconds, args.jobs, args.pairing or PAIRINGS, args.records)


if __name__ == "__main__":
    main()
