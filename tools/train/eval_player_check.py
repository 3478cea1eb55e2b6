#!/usr/bin/python3
"""Checks that eval_player.py runs the players with the network it is given: its play() is run twice in one
player tree, with two different networks, against a scripted server and scripted players that note the
network beside the program; each run must have seen its own network. A player that stops before the game's
end or with a report other than the closed link stops the run with its report. And the time a fallen robot lies still
is told apart from a get-up's motion and from standing, and a laid-down robot's stand from a rise it fell
from again; and which way a lying robot faces; and a fall too near the end to tell does not count in the share that stood
again within 10 s."""
import hashlib
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import eval_player  # noqa: E402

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
        eval_player.BUILD = build
        tree = d / "tree"
        tree.mkdir()
        eval_player.player_tree(tree)
        failures = []
        for name, content in (("first.onnx", b"first network"), ("second.onnx", b"second network")):
            network = d / name
            network.write_bytes(content)
            lines = eval_player.play(tree, network, [("Tavrelings", 2, [])], 1.0, (0.0, 0.0))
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
            eval_player.DROP_WAIT = drop_wait
            try:
                eval_player.play(tree, network, [("Rivals", 4, [])], 1.0, (0.0, 0.0))
                if says:
                    failures.append(f"play() came back although its player had stopped (drop wait {drop_wait} s)")
            except SystemExit as e:
                if not says or "-n 4 -t Rivals stopped (status 1)" not in str(e) or "ConnectionRefused" not in str(e) \
                        or says not in str(e):
                    failures.append(f"play() with a player that ended by itself (drop wait {drop_wait} s) said: {e}")
        # (t, x, y, z, yaw, fallen): lies still 2 s, then a routine moves it, then it lies still 1 s and stands
        track = ([(0.1 * k, 0.0, 0.0, 0.1, 0.0, True) for k in range(21)]
                 + [(2.1 + 0.1 * k, 0.1 * k, 0.0, 0.1, 0.0, True) for k in range(1, 6)]
                 + [(2.6 + 0.1 * k, 0.5, 0.0, 0.1, 0.0, True) for k in range(11)]
                 + [(3.7 + 0.1 * k, 0.5, 0.0, 0.6, 0.0, False) for k in range(30)])
        still = eval_player.still_spell(track)[0]
        if abs(still - 2.0) > 1e-9:
            failures.append(f"a robot lying still for 2 s, moving, then lying still for 1 s lay still {still} s")
        # laid down at 0 (standing in the first record), rises to 0.6 m at 1 s, falls again at 1.5 s, stands
        # from 3 s on
        laid = ([(0.0, 0.0, 0.0, 0.6, 0.0, False)] + [(0.1 * k, 0.0, 0.0, 0.1, 0.0, True) for k in range(1, 10)]
                + [(1.0 + 0.1 * k, 0.0, 0.0, 0.6, 0.0, False) for k in range(5)]
                + [(1.5 + 0.1 * k, 0.0, 0.0, 0.1, 0.0, True) for k in range(15)]
                + [(3.0 + 0.1 * k, 0.0, 0.0, 0.6, 0.0, False) for k in range(11)])
        for name, track, expected in (("rising, falling again, standing", laid, (3.0, True)),
                                      ("standing only after the rise", laid[:10] + laid[30:], (3.0, False)),
                                      ("never standing for 1 s", laid[:35], (None, True))):
            when, again = eval_player.stood_after(track)
            if (when is None) != (expected[0] is None) or (when is not None and abs(when - expected[0]) > 1e-9) \
                    or again != expected[1]:
                failures.append(f"a laid robot {name}: stood_after gave {(when, again)}, expected {expected}")
        h = 0.5 ** 0.5
        for quat, expected in (((h, 0, -h, 0), "on its back"), ((h, 0, h, 0), "on its front"),
                               ((h, h, 0, 0), "on its right side"), ((h, -h, 0, 0), "on its left side")):
            record = [{"t": 1.0, "robots": [{"team": "Rivals", "number": 3, "quat": list(quat)}]}]
            posture = eval_player.posture_at(record, ("Rivals", 3), 1.0)
            if posture != expected:
                failures.append(f"a robot turned by the quaternion {quat} lies {posture}, expected {expected}")
        # falls: one up after 3 s, one lying 12 s to the end (not up in time), one 5 s before the end (cannot tell)
        downs = [(20.0, 3.0, 3.0), (10.0, None, 12.0), (50.0, None, 5.0)]
        if eval_player.told(downs) != downs[:2]:
            failures.append(f"the falls whose getting up within 10 s is known: {eval_player.told(downs)}, "
                            f"expected {downs[:2]}")
        if failures:
            sys.exit("eval-player check failed: " + "; ".join(failures))
        print("eval-player check passed: each run plays the network it is given; a player that stops early stops "
              "the run; lying still, standing up and "
              "postures are measured; a fall too near the end does not count for or against getting up")


if __name__ == "__main__":
    main()
