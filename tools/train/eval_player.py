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

Matches (--matches N): N games of two teams of seven (Tavrelings on the left, Rivals on the right) for
--match-seconds each: falls per robot-minute, the share of the falls after which the robot stood again within
10 s, the longest time a robot lay before standing again (or until the end), and the longest time a fallen
robot lay still (its torso within 5 cm of where it lay, so neither rolling over nor in a routine), with which
robot it was, where and which way it faced. The ball lies on the centre spot at each kick-off, so the games differ
only by the timing of the players' replies and many of them repeat one another; --match-ball-spread M places it
instead within M m of the centre spot, at a place drawn for each match from --ball-seed.

Contact (--contact-tries N): player 7 of the left team walks forward at 0.5 m/s (--walk-command) from (-2, 0)
into player 7 of the right team standing at (2, 0) and facing it; each try gives the walker another small
sideways command, so that it meets the standing robot at another offset (a walker that drifts past without a
touch is tried again with the next one), until N tries have touched; it counts the falls of each within 5 s of
their first touch.

Lying (--lying-tries N): for each of the back, front, left and right side, N tries of one run_player (number
5 of the left team, with its decision rules) that the server lays on that side at kick-off (--lying, with the
try's --seed jittering the place, the heading and the joints); a try is up when the robot stood within 10 s of
being laid (15 s from a side, which the neutral pose must first roll onto the back or front), and up at the
first rise when it did not fall again after its torso first rose above the standing height. --jobs tries run
at once.

A stand-up counts when the torso has been above the stood height (0.55 m) and not fallen for 1 s; the time of a fall is the first
fallen record after such a stand.

Every run is in the server's default loop, where each reply acts one cycle after the message it answers, as
on the real server, unless --loop sequential (no latency) is given; --pace real-time paces the cycles at 0.02 s
of wall time (a reply that comes late acts a cycle later still) instead of waiting for every reply;
--frozen-play-clock has the server send the play time as 0 throughout; --reply-delay S has it hold each reply back
S seconds of wall time (with --pace real-time, 0.025 s makes every reply act two cycles after its message).
--get-up-from-side runs every player with that option (a robot held on its side gets up from there).
--long-lyings adds to the matches a table of every lying longer than 10 s: how the robot lay (the share of the
time on a side, on its back or front), whether routines began and whether another robot lay or stood against it.

usage: eval_player.py [--network FILE] [--seconds S] [--games N] [--game-seconds S] [--ball-seed N]
                      [--matches N] [--match-seconds S] [--contact-tries N] [--lying-tries N] [--jobs N]
                      [--only commands|games|matches|contact|lying] [--loop default|sequential]
                      [--pace lock-step|real-time] [--frozen-play-clock] [--reply-delay S]
                      [--get-up-from-side] [--long-lyings]
"""
import argparse
import collections
import concurrent.futures
import math
import os
import pathlib
import signal
import sys
import tempfile

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from record_analysis import (SETTLE, STANDING_TIME, UP_WITHIN, achieved, downs_of, falls_of,  # noqa: E402
                             lying_spell, posture_at, still_spell, stood_after, told, tracks)
import player_games  # noqa: E402
from player_games import ROOT, play, player_tree  # noqa: E402
from walk_commands import COMMANDS  # noqa: E402

NUMBERS = [2, 3, 4, 5, 6, 7]
TEAMS = ("Tavrelings", "Rivals")


def numbers(values, digits=3):
    """the values as text, a dash for one that is not a number"""
    return [f"{v:.{digits}f}" if np.isfinite(v) else "-" for v in values]


def commands_table(workdir, network, seconds):
    print(f"commands: {len(NUMBERS)} run_player --walk-command each (numbers {NUMBERS[0]}-{NUMBERS[-1]}), "
          f"achieved = mean after the first {SETTLE:.0f} s of play, m/s and rad/s")
    print("| command | vx cmd | vy cmd | wz cmd | vx | vy | wz | worst vx, vy, wz | falls | seconds |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name, command, length in COMMANDS:
        length = length or seconds
        text = ",".join(f"{c:g}" for c in command)
        lines = play(workdir, network, [(TEAMS[0], n, ["--walk-command", text]) for n in NUMBERS], length,
                     (0.0, 19.0))
        results = [achieved(t) for t in tracks(lines).values()]
        v = np.array([r[0] for r in results])
        falls = sum(r[1] for r in results)
        # a robot that fell before the settling time ended has no velocity; with none left, a dash
        measured = v[np.all(np.isfinite(v), axis=1)]
        if len(measured):
            mean = measured.mean(axis=0)
            worst = measured[np.argmax(np.abs(measured - np.array(command)), axis=0), range(3)]
        else:
            mean = worst = np.full(3, np.nan)
        m, w = numbers(mean), numbers(worst)
        print(f"| {name} | {command[0]:.2f} | {command[1]:.2f} | {command[2]:.2f} | {m[0]} | {m[1]} | {m[2]} | "
              f"{w[0]}, {w[1]}, {w[2]} | {falls}/{len(results)} | {length:.0f} |", flush=True)


def games_table(workdir, network, games, seconds, ball_seed):
    # where the ball lies at each kick-off [m], team frame: seeded, anywhere on the field but near its edges
    rng = np.random.default_rng(ball_seed)
    print(f"games: seven run_player with their decision rules, {seconds:.0f} s of play each")
    print("| game | ball at kick-off | falls | up again | ball moved [m] | ball at the end |")
    print("|---|---|---|---|---|---|")
    total = 0
    for g in range(games):
        ball = (round(float(rng.uniform(-25, 25)), 1), round(float(rng.uniform(-15, 15)), 1))
        lines = play(workdir, network, [(TEAMS[0], n, []) for n in range(1, 8)], seconds, ball)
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


LONG_LYING = 10.0  # [s] a lying longer than this is told in the long lyings' table
WAYS = ("side", "back", "front", "other")  # the ways of lying (record_analysis.lying_of)


def long_lyings(lines, by_robot, match):
    """The rows of the long lyings' table for one match's record: every lying longer than LONG_LYING; and over
    every fall of the match, the routines begun and the falls after which the robot stood again."""
    rows, routines, stood = [], 0, 0
    for key, track in by_robot.items():
        for fell_at, up, lay in downs_of(track):
            spell = lying_spell(lines, key, fell_at, fell_at + lay)
            routines += spell["routines"]
            stood += up is not None
            if lay > LONG_LYING:
                rows.append((match, key, fell_at, lay, up is not None, spell))
    return rows, routines, stood


def long_lyings_table(rows, routines, stood):
    print(f"lyings longer than {LONG_LYING:.0f} s: the share of the lying's records on a side (|gravity's y| in the "
          f"trunk frame >= 2 m/s^2), on the back or front (|x| > 8) or otherwise; the longest time in a row on a side "
          f"and the median |y| there; the routines begun (both knees bent into the tuck); the share of records with "
          f"another robot's torso within 1 m, and the nearest")
    print("| match | robot | fell at [s] | lay [s] | stood | side | back | front | other | longest on a side [s] | "
          "|y| on a side | routines | neighbour | nearest [m] |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for match, key, fell_at, lay, up, spell in rows:
        shares = spell["shares"]
        print(f"| {match} | {key[0]} {key[1]} | {fell_at:.1f} | {lay:.1f} | {'yes' if up else 'no'} | "
              + " | ".join(f"{100 * shares[w]:.0f} %" for w in WAYS)
              + f" | {spell['side_longest']:.1f} | {spell['side_y']:.1f} | {spell['routines']} | "
              f"{100 * spell['neighbour']:.0f} % | {spell['nearest']:.2f} |")
    mostly = collections.Counter(max(spell["shares"], key=spell["shares"].get) for *_, spell in rows)
    side_long = sum(1 for *_, spell in rows if spell["side_longest"] > LONG_LYING)
    lain = sum(row[3] for row in rows)
    # the seconds lain in each way, over every long lying
    seconds = {w: sum(lay * spell["shares"][w] for _, _, _, lay, _, spell in rows) for w in WAYS}
    print(f"{len(rows)} lyings longer than {LONG_LYING:.0f} s, by where they lay most: "
          + ", ".join(f"{w} {mostly[w]}" for w in WAYS)
          + f"; {side_long} lay more than {LONG_LYING:.0f} s in a row on a side; "
          f"{sum(1 for *_, spell in rows if spell['routines'] == 0)} began no routine; "
          f"{sum(1 for *_, spell in rows if spell['neighbour'] >= 0.5)} had a neighbour within 1 m for half the time "
          f"or more; of the {lain:.0f} s lain, "
          + ", ".join(f"{w} {100 * seconds[w] / max(lain, 1e-9):.0f} %" for w in WAYS))
    gaps = sorted(b - a for *_, spell in rows for a, b in zip(spell["routine_starts"], spell["routine_starts"][1:]))
    between = (f"; the routines of one long lying began {gaps[len(gaps) // 10]:.1f}-{gaps[len(gaps) * 9 // 10]:.1f} s "
               f"apart (10 to 90 %, median {gaps[len(gaps) // 2]:.1f})" if gaps else "")
    print(f"in every fall: {routines} routines begun, {stood} falls stood again "
          f"({stood / max(routines, 1):.2f} per routine begun){between}")


def matches_table(workdir, network, matches, seconds, ball_spread=0.0, ball_seed=0, lyings=False):
    print(f"matches: {TEAMS[0]} (left) against {TEAMS[1]}, seven run_player each, {seconds:.0f} s of play each; "
          f"up = stood again within {UP_WITHIN:.0f} s, of the falls at least {UP_WITHIN + STANDING_TIME:.0f} s "
          f"before the end (a later one cannot tell)")
    print("| match | score | falls | per robot-minute | up | longest lying [s] | longest still [s] | ball moved [m] |")
    print("|---|---|---|---|---|---|---|---|")
    all_downs, robot_minutes, all_still, where_still, long_rows, routines, stood = [], 0.0, 0.0, "", [], 0, 0
    rng = np.random.default_rng(ball_seed)
    for g in range(matches):
        # the ball's place at kick-off: the centre spot, or a seeded place within ball_spread of it
        a, r = rng.uniform(-math.pi, math.pi), ball_spread * math.sqrt(rng.uniform(0, 1))
        ball = (round(r * math.cos(a), 1), round(r * math.sin(a), 1)) if ball_spread > 0 else (0.0, 0.0)
        lines = play(workdir, network, [(team, n, []) for team in TEAMS for n in range(1, 8)], seconds, ball)
        by_robot = tracks(lines)
        downs = [d for t in by_robot.values() for d in downs_of(t)]
        if lyings:
            rows, begun, again = long_lyings(lines, by_robot, g + 1)
            long_rows, routines, stood = long_rows + rows, routines + begun, stood + again
        minutes = sum(t[-1][0] - t[0][0] for t in by_robot.values()) / 60.0
        all_downs += downs
        robot_minutes += minutes
        up = sum(1 for d in downs if d[1] is not None and d[1] <= UP_WITHIN)
        longest = max((d[2] for d in downs), default=0.0)
        spells = {key: still_spell(t) for key, t in by_robot.items()}
        key = max(spells, key=lambda k: spells[k][0], default=None)
        still = spells[key][0] if key else 0.0
        if key and still > all_still:
            track = by_robot[key]
            began = spells[key][1]
            x, y = next((p[1], p[2]) for p in track if p[0] >= began)
            where_still = (f" ({key[0]} {key[1]} in match {g + 1}, {posture_at(lines, key, began)} at "
                           f"({x:.1f}, {y:.1f}) from {began:.0f} s)")
        all_still = max(all_still, still)
        balls = [line["ball"] for line in lines]
        moved = sum(math.dist(a[:2], b[:2]) for a, b in zip(balls, balls[1:]))
        score = lines[-1].get("score", [0, 0])
        label = f"{g + 1} (ball {ball[0]:g}, {ball[1]:g})" if ball_spread > 0 else f"{g + 1}"
        print(f"| {label} | {score[0]}:{score[1]} | {len(downs)} | {len(downs) / max(minutes, 1e-9):.3f} | "
              f"{up}/{len(told(downs))} | {longest:.1f} | {still:.1f} | {moved:.1f} |", flush=True)
    up = sum(1 for d in all_downs if d[1] is not None and d[1] <= UP_WITHIN)
    longest = max((d[2] for d in all_downs), default=0.0)
    late = len(all_downs) - len(told(all_downs))
    print(f"in {matches} matches: {len(all_downs)} falls in {robot_minutes:.1f} robot-minutes "
          f"({len(all_downs) / max(robot_minutes, 1e-9):.3f} per robot-minute), {up} of {len(told(all_downs))} stood "
          f"again within {UP_WITHIN:.0f} s ({late} too near the end to tell), longest lying {longest:.1f} s, "
          f"longest lying still {all_still:.1f} s{where_still}")
    if lyings:
        long_lyings_table(long_rows, routines, stood)


CONTACT_NUMBER = 7  # starts at (-2, 0) on the left and (2, 0) on the right, facing each other
# [m/s] the walker's sideways commands, tried in turn: these first, then the rest of every 0.005 within ±0.1, the
# smallest first (a network whose walk drifts to one side misses at every offset to that side)
CONTACT_FIRST = [0.0, 0.02, -0.02, 0.04, -0.04, 0.06, -0.06, 0.08, -0.08, 0.03, 0.05, 0.07, -0.03, -0.05, 0.01, 0.09]
CONTACT_SIDEWAYS = CONTACT_FIRST + sorted({round(0.005 * k, 3) for k in range(-20, 21)} - set(CONTACT_FIRST),
                                          key=lambda v: (abs(v), v))
CONTACT_TOUCH = 0.5  # [m] torsos this close count as touching
CONTACT_AFTER = 5.0  # [s] after the first touch that a fall counts


def contact_table(workdir, network, tries):
    print(f"contact: {TEAMS[0]} {CONTACT_NUMBER} walks at 0.5 m/s into {TEAMS[1]} {CONTACT_NUMBER} standing; falls within "
          f"{CONTACT_AFTER:.0f} s of the first touch (torsos closer than {CONTACT_TOUCH} m)")
    print("| try | sideways command | touch at [s] | walker fell | standing robot fell |")
    print("|---|---|---|---|---|")
    totals, touched = [0, 0], 0
    for k, vy in enumerate(CONTACT_SIDEWAYS):
        if touched == tries:
            break
        players = [(TEAMS[0], CONTACT_NUMBER, ["--walk-command", f"0.5,{vy:g},0"]),
                   (TEAMS[1], CONTACT_NUMBER, ["--walk-command", "0,0,0"])]
        by_robot = tracks(play(workdir, network, players, 20.0, (0.0, 19.0)))
        walker, stander = by_robot[(TEAMS[0], CONTACT_NUMBER)], by_robot[(TEAMS[1], CONTACT_NUMBER)]
        touch = next((a[0] for a, b in zip(walker, stander) if math.dist(a[1:3], b[1:3]) < CONTACT_TOUCH), None)
        fell = [False, False]
        if touch is not None:
            touched += 1
            for i, track in enumerate((walker, stander)):
                fell[i] = any(touch - 1.0 <= d[0] <= touch + CONTACT_AFTER for d in downs_of(track))
                totals[i] += fell[i]
        when = f"{touch:.1f}" if touch is not None else "no touch"
        print(f"| {k + 1} | {vy:g} | {when} | {'yes' if fell[0] else 'no'} | {'yes' if fell[1] else 'no'} |",
              flush=True)
    print(f"in {touched} tries with a touch: the walker fell {totals[0]} times, the standing robot {totals[1]} times")


LYING_NUMBER = 5
LYING_SIDES = [("back", UP_WITHIN), ("front", UP_WITHIN), ("left", 15.0), ("right", 15.0)]


def lying_try(workdir, network, side, limit, seed):
    """one try: the robot laid on side at kick-off; stood_after of its track"""
    lines = play(workdir, network, [(TEAMS[0], LYING_NUMBER, [])], limit + 2 * STANDING_TIME, (0.0, 0.0),
                 ["--lying", f"{LYING_NUMBER}:{side}", "--seed", str(seed)])
    return stood_after(tracks(lines)[(TEAMS[0], LYING_NUMBER)])


def lying_table(workdir, network, tries, jobs):
    print(f"lying: {TEAMS[0]} {LYING_NUMBER} laid down at kick-off by the server (seeds 1-{tries}); up = stood "
          f"within {UP_WITHIN:.0f} s of being laid (15 s from a side)")
    print("| lying on | up | up at the first rise | stood after [s] |")
    print("|---|---|---|---|")
    trees = []
    for k in range(jobs):
        trees.append(workdir / f"lying{k}")
        trees[-1].mkdir()
        player_tree(trees[-1])
    free = list(trees)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        def run(side, limit, seed):
            tree = free.pop()
            try:
                return lying_try(tree, network, side, limit, seed)
            finally:
                free.append(tree)
        for side, limit in LYING_SIDES:
            results = list(pool.map(lambda seed: run(side, limit, seed), range(1, tries + 1)))
            ups = [r[0] for r in results if r[0] is not None and r[0] <= limit]
            first = sum(1 for r in results if r[0] is not None and r[0] <= limit and not r[1])
            times = f"{min(ups):.1f}-{max(ups):.1f}" if ups else "-"
            print(f"| {side} | {len(ups)}/{tries} | {first}/{tries} | {times} |", flush=True)


def stop_on_terminate(signum, frame):
    """SIGTERM ends the run as Ctrl-C does, so that the server and the players it started are stopped too"""
    raise KeyboardInterrupt


def count(text):
    """a command-line count: a whole number of at least 1"""
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"{value} is less than 1")
    return value


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--network", type=pathlib.Path, default=ROOT / "behavior/onnx/t12_policy.onnx")
    p.add_argument("--seconds", type=float, default=20.0, help="of play per command, except standing (60 s)")
    p.add_argument("--games", type=count, default=10)
    p.add_argument("--game-seconds", type=float, default=60.0)
    p.add_argument("--ball-seed", type=int, default=7, help="seed of the ball's places at the games' kick-offs")
    p.add_argument("--matches", type=count, default=3, help="games of two teams of seven")
    p.add_argument("--match-seconds", type=float, default=300.0)
    p.add_argument("--match-ball-spread", type=float, default=0.0,
                   help="[m] the ball at each match's kick-off within this of the centre spot, drawn from --ball-seed "
                        "(0: on the centre spot)")
    p.add_argument("--contact-tries", type=count, default=6)
    p.add_argument("--lying-tries", type=count, default=20, help="tries per lying side")
    p.add_argument("--jobs", type=count, default=min(8, os.cpu_count() or 1), help="lying tries run at once")
    p.add_argument("--only", choices=["commands", "games", "matches", "contact", "lying"])
    p.add_argument("--loop", choices=["default", "sequential"], default="default",
                   help="the server's loop: default (each reply acts a cycle late, as on the real server) or "
                        "sequential (at once)")
    p.add_argument("--pace", choices=["lock-step", "real-time"], default="lock-step",
                   help="the server waits for every reply, or paces its cycles at 0.02 s of wall time")
    p.add_argument("--frozen-play-clock", action="store_true", help="the server sends the play time as 0 throughout")
    p.add_argument("--reply-delay", type=float, default=0.0,
                   help="[s] the server holds each reply back this long after it came (with --pace real-time, 0.025: "
                        "two cycles of latency)")
    p.add_argument("--get-up-from-side", action="store_true",
                   help="every player gets up also from a side it is held on (run_player --get-up-from-side)")
    p.add_argument("--long-lyings", action="store_true",
                   help="the matches also tell every lying longer than 10 s: how the robot lay, its routines and "
                        "its neighbours")
    args = p.parse_args(argv)
    if not 0 <= args.reply_delay <= 1:
        p.error(f"--reply-delay {args.reply_delay}: should be 0 to 1 s")
    if not 0 <= args.match_ball_spread <= 10:
        p.error(f"--match-ball-spread {args.match_ball_spread}: should be 0 to 10 m")
    player_games.LOOP_ARGS[:] = (["--loop", args.loop, "--pace", args.pace, "--reply-delay", f"{args.reply_delay:g}"]
                                 + (["--frozen-play-clock"] if args.frozen_play_clock else []))
    player_games.PLAYER_ARGS[:] = ["--get-up-from-side"] if args.get_up_from_side else []
    signal.signal(signal.SIGTERM, stop_on_terminate)
    for program in ("run_player", "sim/sim_server"):
        if not (player_games.BUILD / program).exists():
            sys.exit(f"eval_player: {player_games.BUILD / program} is missing: build first (make build)")
    with tempfile.TemporaryDirectory() as workdir:
        workdir = pathlib.Path(workdir)
        player_tree(workdir)
        print(f"network {args.network}; physics world of sim_server, through run_player"
              f"{' --get-up-from-side' if args.get_up_from_side else ''}; {args.loop} loop, "
              f"{args.pace}{', frozen play clock' if args.frozen_play_clock else ''}"
              f"{f', replies held back {args.reply_delay:g} s' if args.reply_delay else ''}")
        if args.only in (None, "commands"):
            commands_table(workdir, args.network, args.seconds)
        if args.only in (None, "games"):
            games_table(workdir, args.network, args.games, args.game_seconds, args.ball_seed)
        if args.only in (None, "matches"):
            matches_table(workdir, args.network, args.matches, args.match_seconds, args.match_ball_spread,
                          args.ball_seed, args.long_lyings)
        if args.only in (None, "contact"):
            contact_table(workdir, args.network, args.contact_tries)
        if args.only in (None, "lying"):
            lying_table(workdir, args.network, args.lying_tries, args.jobs)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit("eval_player: stopped; the server and the players it started are stopped too")
