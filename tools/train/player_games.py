"""Games of the real player against the stand-in server, for the evaluations: a player tree of its own with the
network under test beside the program, the server and the players started, their ends told apart (the game's
end, a player that stopped early or for a reason of its own, a player the server dropped), and the server's
record read back. The server runs in its physics world, lock-step unless LOOP_ARGS say otherwise."""
import collections
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = ROOT / os.environ.get("BUILD", "build")
KICKOFF = 3.0  # [s] of BeforeKickOff before play


def player_tree(workdir):
    """A player tree of its own in workdir (the program and its keyframes), so that the network under test
    can sit beside the program."""
    shutil.copy2(BUILD / "run_player", workdir / "run_player")
    shutil.copytree(BUILD / "skills", workdir / "skills")
    (workdir / "behavior/onnx").mkdir(parents=True)


# a player run by play(): its team and number, the file its standard error goes to, its process
Client = collections.namedtuple("Client", "team number report process")


def play(workdir, network, players, seconds, ball, server_args=()):
    """Runs the server (with server_args besides its own) and the players of the tree in workdir (player_tree)
    with network as their walking network; players are (team, number, extra run_player arguments), the first
    team to register plays on the left; returns the record's lines as objects."""
    shutil.copy2(network, workdir / "behavior/onnx/t12_policy.onnx")
    record = pathlib.Path(workdir) / "record.jsonl"
    # the server writes its log at the end whatever this side's reading offset (which the two share): O_APPEND
    log_path = pathlib.Path(workdir) / "server.log"
    log_path.write_text("")
    log = open(log_path, "a+")
    server = subprocess.Popen([str(BUILD / "sim/sim_server"), "--world", "physics", "--port", "0", "--cycle-time", "0",
                               "--wait-players", str(len(players)), "--kickoff-time", str(KICKOFF),
                               # a loaded machine must not drop a player: a dropped one ends as at the game's end
                               "--reply-timeout", str(REPLY_TIMEOUT),
                               "--duration", str(KICKOFF + seconds), "--ball", f"{ball[0]},{ball[1]}",
                               "--record", str(record), *LOOP_ARGS, *server_args], stderr=log,
                              stdout=subprocess.DEVNULL)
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
        for team, number, extra in players:
            # each player's report line goes to a log of its own, to be shown when it stops too early
            err = open(pathlib.Path(workdir) / f"player-{team}-{number}.log", "w+")
            clients.append(Client(team, number, err, subprocess.Popen(
                [str(player), "-n", str(number), "-t", team, "--port", port] + PLAYER_ARGS + extra,
                stdout=subprocess.DEVNULL, stderr=err)))
        wait_for_game(server, clients, log)
    finally:
        for p in [server] + [c.process for c in clients]:
            if p.poll() is None:
                p.kill()
            p.wait()
        for c in clients:
            c.report.close()
        log.close()
    return [json.loads(line) for line in record.read_text().splitlines()]


REPLY_TIMEOUT = 10.0  # [s] wall time the server gives each reply
# the server's loop, pacing and clock options of every run (main sets them)
LOOP_ARGS = []
# arguments every player of play() is given besides its own (the evaluation's player options)
PLAYER_ARGS = []

GAME_WAIT = 3600.0  # [s] wall time a game may take at most
DROP_WAIT = 10.0  # [s] a player that has stopped while the server runs on for this long stopped too early


def wait_for_game(server, clients, log):
    """Waits for the server's end. A player ends when the server closes its link at the end of the game; one
    that has stopped while the server still runs DROP_WAIT later (it could not start, or lost its link) would
    leave the server waiting for it or the game short of a player, and one that stopped with another report
    than the closed link played no game: either stops the run with the player's report."""
    began, dropped = time.monotonic(), None
    while server.poll() is None:
        now = time.monotonic()
        if now - began > GAME_WAIT:
            sys.exit(f"eval_player: the server did not end its game within {GAME_WAIT:.0f} s")
        stopped = [c for c in clients if c.process.poll() is not None]
        dropped = None if not stopped else dropped or now
        if dropped is not None and now - dropped > DROP_WAIT:
            team, number, err, p = stopped[0]
            err.seek(0)
            sys.exit(f"eval_player: run_player -n {number} -t {team} stopped (status {p.returncode}) before the "
                     f"game ended:\n{err.read()}")
        time.sleep(0.1)
    if server.returncode != 0:
        log.seek(0)
        sys.exit("eval_player: the server failed:\n" + log.read())
    # a player the server dropped left the game early: its figures would count a robot that vanished
    log.seek(0)
    drops = [line for line in log if ": dropped " in line]
    if drops:
        sys.exit("eval_player: the server dropped a player:\n" + "".join(drops))
    # at the end of the game the server closes every link, which ends a player with its ConnectionReset report;
    # any other report is a player that stopped for a reason of its own (a data file, its network)
    for team, number, err, p in clients:
        try:
            p.wait(timeout=DROP_WAIT)
        except subprocess.TimeoutExpired:
            continue
        err.seek(0)
        report = err.read()
        if p.returncode != 0 and "ConnectionReset" not in report:
            sys.exit(f"eval_player: run_player -n {number} -t {team} stopped (status {p.returncode}):\n{report}")
