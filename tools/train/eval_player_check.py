#!/usr/bin/python3
"""Checks that the evaluations' games (player_games.py) run the players with the network they are given: play()
is run twice in one player tree, with two different networks, against a scripted server and scripted players that note the
network beside the program; each run must have seen its own network. A player that stops before the game's
end or with a report other than the closed link stops the run with its report. (What the evaluations read from
the record is tested in tests/train/record_analysis_test.py.)"""
import hashlib
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import player_games  # noqa: E402

# announces its port as sim_server does, gives the players a moment and writes a one-line record
SERVER = """#!/bin/sh
record=""
while [ $# -gt 0 ]; do [ "$1" = --record ] && record="$2"; shift; done
echo "[INFO] listening on 127.0.0.1:4242" >&2
sleep 0.5
echo '{"t": 0.0, "pm": "PlayOn", "robots": [], "ball": [0, 0, 0]}' > "$record"
"""
# announces its port and waits for its players
WAITING_SERVER = """#!/bin/sh
echo "[INFO] listening on 127.0.0.1:4242" >&2
sleep 30
"""
# cannot start
FAILING_PLAYER = """#!/bin/sh
echo "[ERROR] ConnectionRefused: no server on port 4242" >&2
exit 1
"""
# ends as a player does when the server closes its link
ENDED_PLAYER = """#!/bin/sh
sleep 0.6
echo "[ERROR] ConnectionReset: server closed the connection while 0 of 4 length bytes had arrived" >&2
exit 1
"""
# notes the checksum of the network beside the program
PLAYER = """#!/bin/sh
here="$(dirname "$0")"
sha256sum "$here/behavior/onnx/t12_policy.onnx" | cut -d' ' -f1 > "$here/seen"
"""


def main():
    with tempfile.TemporaryDirectory() as tmp:
        d = pathlib.Path(tmp)
        build = d / "build"
        (build / "sim").mkdir(parents=True)
        (build / "skills").mkdir()
        for path, text in ((build / "sim/sim_server", SERVER), (build / "run_player", PLAYER)):
            path.write_text(text)
            path.chmod(0o755)
        player_games.BUILD = build
        tree = d / "tree"
        tree.mkdir()
        player_games.player_tree(tree)
        failures = []
        for name, content in (("first.onnx", b"first network"), ("second.onnx", b"second network")):
            network = d / name
            network.write_bytes(content)
            lines = player_games.play(tree, network, [("Tavrelings", 2, [])], 1.0, (0.0, 0.0))
            seen = (tree / "seen").read_text().strip()
            if seen != hashlib.sha256(content).hexdigest():
                failures.append(f"play() with {name} ran the players with another network")
            if len(lines) != 1:
                failures.append(f"play() read {len(lines)} record lines, expected 1")
        # a player that cannot start while the server waits for it, one that stops with its own report in a
        # game that ends, and one that ends as the server closes its link
        for server, player, drop_wait, says in ((WAITING_SERVER, FAILING_PLAYER, 0.3, "before the game ended"),
                                                (SERVER, FAILING_PLAYER, 2.0, "ConnectionRefused"),
                                                (SERVER, ENDED_PLAYER, 2.0, None)):
            for path, text in ((build / "sim/sim_server", server), (tree / "run_player", player)):
                path.write_text(text)
            player_games.DROP_WAIT = drop_wait
            try:
                player_games.play(tree, network, [("Rivals", 4, [])], 1.0, (0.0, 0.0))
                if says:
                    failures.append(f"play() came back although its player had stopped (drop wait {drop_wait} s)")
            except SystemExit as e:
                if not says or "-n 4 -t Rivals stopped (status 1)" not in str(e) or "ConnectionRefused" not in str(e) \
                        or says not in str(e):
                    failures.append(f"play() with a player that ended by itself (drop wait {drop_wait} s) said: {e}")
        if failures:
            sys.exit("eval-player check failed: " + "; ".join(failures))
        print("eval-player check passed: each run plays the network it is given; a player that stops early stops "
              "the run")


if __name__ == "__main__":
    main()
