"""Tests of tools/train/record_analysis.py: falls, get-ups, lying still, postures and achieved velocities read
from tracks and record lines made for each case."""
import math
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools/train"))
import record_analysis as ra  # noqa: E402
import t1lib  # noqa: E402

DT = 0.1  # [s] between the records of a made track


def spell(t0, seconds, z, fallen, x=0.0, vx=0.0, yaw=0.0, wz=0.0):
    """A piece of track from t0 for seconds: height z, fallen or not, moving at vx along x and turning at wz."""
    steps = int(round(seconds / DT))
    return [(t0 + DT * k, x + vx * DT * k, 0.0, z, yaw + wz * DT * k, fallen) for k in range(steps)]


def track(*pieces):
    """Pieces (seconds, z, fallen) one after the other."""
    out, t = [], 0.0
    for seconds, z, fallen in pieces:
        out += spell(t, seconds, z, fallen)
        t += seconds
    return out


STAND, DOWN, HALF = (0.65, False), (0.1, True), (0.4, False)  # standing, lying, half up (not fallen, not standing)


class Downs(unittest.TestCase):
    CASES = {  # name: (track, expected (time of the fall, seconds to stand again or None, seconds it lay))
        "standing only": (track((5, *STAND)), []),
        "never stood": (track((5, *DOWN)), []),
        "falls and stays down": (track((2, *STAND), (3, *DOWN)), [(2.0, None, 2.9)]),
        "falls and stands again": (track((2, *STAND), (3, *DOWN), (2, *STAND)), [(2.0, 3.0, 3.0)]),
        # a get-up that rises and sinks back before it stands counts as one fall
        "get-up rises and sinks": (track((2, *STAND), (1, *DOWN), (0.5, *STAND), (1, *DOWN), (0.5, *HALF),
                                         (0.5, *DOWN), (2, *STAND)), [(2.0, 3.5, 3.5)]),
        "two falls": (track((2, *STAND), (1, *DOWN), (2, *STAND), (1, *DOWN)), [(2.0, 1.0, 1.0), (5.0, None, 0.9)]),
        # the first lying of a robot that starts lying is not a fall; the next one is
        "starts lying, stands, falls": (track((2, *DOWN), (2, *STAND), (1, *DOWN)), [(4.0, None, 0.9)]),
        # the rule of the match summary: a robot that starts above the fallen height falls when it first sinks
        # below it, stood or not
        "falls before a second of standing": (track((0.5, *STAND), (2, *DOWN), (2, *STAND)), [(0.5, 2.0, 2.0)]),
        "falls from half up": (track((1, *HALF), (2, *DOWN)), [(1.0, None, 1.9)]),
        "half up does not stand again": (track((1, *STAND), (1, *DOWN), (3, *HALF)), [(1.0, None, 3.9)]),
    }

    def test_falls_count_once(self):
        for name, (made, expected) in self.CASES.items():
            with self.subTest(name):
                got = ra.downs_of(made)
                self.assertEqual(len(got), len(expected), got)
                for g, e in zip(got, expected):
                    self.assertAlmostEqual(g[0], e[0])
                    self.assertEqual(g[1] is None, e[1] is None)
                    if e[1] is not None:
                        self.assertAlmostEqual(g[1], e[1])
                    self.assertAlmostEqual(g[2], e[2])
                self.assertEqual(ra.falls_of(made), (len(expected), sum(e[1] is not None for e in expected)))

    def test_told(self):
        # one up after 3 s, one lying 12 s to the end (not up in time), one 5 s before the end (cannot tell)
        downs = [(20.0, 3.0, 3.0), (10.0, None, 12.0), (50.0, None, 5.0)]
        self.assertEqual(ra.told(downs), downs[:2])


def frames(*pieces):
    """Torso heights (count, z) one after the other, one frame every DT."""
    return [z for count, z in pieces for _ in range(count)]


class SharedRule(unittest.TestCase):
    # the rows of the match summary's test (tests/sim/replay/game_summary_test.cpp, FallsOnce): the same heights
    # give the same falls here, and the same get-ups of those falls (a robot that starts lying gets up without a
    # fall: the summary counts that get-up, the evaluations count none)
    CASES = {  # name: (torso heights [m], falls, of those stood again)
        "rises and sinks in one get-up": (frames((3, 0.66), (3, 0.2), (1, 0.35), (1, 0.25), (1, 0.4), (1, 0.2),
                                                 (1, 0.5), (12, 0.66)), 1, 1),
        "stands half a second and sinks": (frames((3, 0.66), (2, 0.2), (5, 0.6), (2, 0.2), (12, 0.66)), 1, 1),
        "falls again after standing": (frames((3, 0.66), (2, 0.2), (12, 0.66), (2, 0.2)), 2, 1),
        "starts lying": (frames((3, 0.2), (12, 0.66)), 0, 0),
        "never falls": (frames((20, 0.66)), 0, 0),
    }

    def test_falls_as_the_match_summary(self):
        for name, (heights, falls, up) in self.CASES.items():
            with self.subTest(name):
                made = [(DT * k, 0.0, 0.0, z, 0.0, z < t1lib.BODY["FALLEN_HEIGHT"]) for k, z in enumerate(heights)]
                self.assertEqual(ra.falls_of(made), (falls, up))

    def test_bad_frames_are_refused(self):
        for name, times, heights in (("earlier than the one before", [0.0, 0.2, 0.1], [0.6] * 3),
                                     ("not finite", [0.0, 0.1], [0.6, math.nan])):
            with self.subTest(name), self.assertRaisesRegex(ValueError, name):
                t1lib.fall_rule(times, heights)
        self.assertEqual(t1lib.fall_rule([], []), ([], []))


class Lying(unittest.TestCase):
    def test_still_spell(self):
        # lies still 2 s, then a routine moves it, then it lies still 1 s and stands
        made = ([(0.1 * k, 0.0, 0.0, 0.1, 0.0, True) for k in range(21)]
                + [(2.1 + 0.1 * k, 0.1 * k, 0.0, 0.1, 0.0, True) for k in range(1, 6)]
                + [(2.6 + 0.1 * k, 0.5, 0.0, 0.1, 0.0, True) for k in range(11)]
                + [(3.7 + 0.1 * k, 0.5, 0.0, 0.6, 0.0, False) for k in range(30)])
        longest, began = ra.still_spell(made)
        self.assertAlmostEqual(longest, 2.0)
        self.assertAlmostEqual(began, 0.0)
        self.assertEqual(ra.still_spell(track((3, *STAND))), (0.0, None))

    def test_stood_after(self):
        # laid down at 0 (standing in the first record), rises to 0.6 m at 1 s, falls again at 1.5 s, stands
        # from 3 s on
        laid = ([(0.0, 0.0, 0.0, 0.6, 0.0, False)] + [(0.1 * k, 0.0, 0.0, 0.1, 0.0, True) for k in range(1, 10)]
                + [(1.0 + 0.1 * k, 0.0, 0.0, 0.6, 0.0, False) for k in range(5)]
                + [(1.5 + 0.1 * k, 0.0, 0.0, 0.1, 0.0, True) for k in range(15)]
                + [(3.0 + 0.1 * k, 0.0, 0.0, 0.6, 0.0, False) for k in range(11)])
        for name, made, (when, again) in (("rising, falling again, standing", laid, (3.0, True)),
                                          ("standing only after the rise", laid[:10] + laid[30:], (3.0, False)),
                                          ("never standing for 1 s", laid[:35], (None, True))):
            with self.subTest(name):
                got = ra.stood_after(made)
                self.assertEqual(got[0] is None, when is None, got)
                if when is not None:
                    self.assertAlmostEqual(got[0], when)
                self.assertEqual(got[1], again)

    def test_posture(self):
        h = 0.5 ** 0.5
        for quat, expected in (((h, 0, -h, 0), "on its back"), ((h, 0, h, 0), "on its front"),
                               ((h, h, 0, 0), "on its right side"), ((h, -h, 0, 0), "on its left side")):
            with self.subTest(expected):
                record = [{"t": 1.0, "robots": [{"team": "Rivals", "number": 3, "quat": list(quat)}]}]
                self.assertEqual(ra.posture_at(record, ("Rivals", 3), 1.0), expected)


H = 0.5 ** 0.5
BACK, FRONT, RIGHT_SIDE, LEFT_SIDE, UPRIGHT = (H, 0, -H, 0), (H, 0, H, 0), (H, H, 0, 0), (H, -H, 0, 0), (1, 0, 0, 0)


class LongLyings(unittest.TestCase):
    def test_gravity_and_the_way_of_lying(self):
        # a still trunk's accelerometer as the get-up reads it: +x on the back, -x on the front, y on a side
        for quat, acc, way in ((BACK, (ra.G, 0, 0), "back"), (FRONT, (-ra.G, 0, 0), "front"),
                               (RIGHT_SIDE, (0, ra.G, 0), "side"), (LEFT_SIDE, (0, -ra.G, 0), "side"),
                               (UPRIGHT, (0, 0, ra.G), "other")):
            with self.subTest(way, quat=quat):
                for g, e in zip(ra.gravity(quat), acc):
                    self.assertAlmostEqual(g, e)
                self.assertEqual(ra.lying_of(ra.gravity(quat)), way)
        for acc, way in (((9.6, 2.0, 0.0), "side"), ((9.6, -1.99, 0.0), "back"), ((-8.01, 0.0, 5.0), "front"),
                         ((8.0, 0.0, 5.0), "other")):
            with self.subTest(acc=acc):
                self.assertEqual(ra.lying_of(acc), way)

    def test_lying_spell(self):
        # Rivals 3 lies 2 s on its right side with Rivals 4 0.5 m away, then 8 s on its back with Rivals 4 3 m
        # away; its knees bend into the tuck at 3.0 s and 3.5 s (one routine) and at 8.0 s (the next)
        def line(k):
            t = 0.1 * k
            knee = 2.0 if round(t, 1) in (3.0, 3.5, 8.0) else 0.4
            me = {"team": "Rivals", "number": 3, "pos": [0.0, 0.0, 0.1], "quat": list(RIGHT_SIDE if t < 2 else BACK),
                  "joints": [knee] * 23}
            other = {"team": "Rivals", "number": 4, "pos": [0.5 if t < 2 else 3.0, 0.0, 0.1], "quat": list(BACK)}
            return {"t": t, "pm": "PlayOn", "robots": [me, other]}
        lines = [line(k) for k in range(100)]
        got = ra.lying_spell(lines, ("Rivals", 3), 0.0, 9.9)
        self.assertEqual(got["shares"], {"side": 0.2, "back": 0.8, "front": 0.0, "other": 0.0})
        self.assertAlmostEqual(got["side_longest"], 1.9)
        self.assertAlmostEqual(got["side_y"], ra.G)
        self.assertEqual(got["routines"], 2)
        self.assertEqual([round(t, 1) for t in got["routine_starts"]], [3.0, 8.0])
        self.assertAlmostEqual(got["neighbour"], 0.2)
        self.assertAlmostEqual(got["nearest"], 0.5)
        # a spell of one record, without joint angles: no routine told; no one else on the field
        alone = [{"t": 1.0, "pm": "PlayOn", "robots": [{"team": "Rivals", "number": 3, "pos": [0, 0, 0.1],
                                                          "quat": list(FRONT)}]}]
        got = ra.lying_spell(alone, ("Rivals", 3), 1.0, 1.0)
        self.assertEqual((got["shares"]["front"], got["routines"], got["neighbour"]), (1.0, 0, 0.0))
        self.assertTrue(math.isnan(got["side_y"]))
        self.assertEqual(got["nearest"], math.inf)


class Velocity(unittest.TestCase):
    CASES = {  # name: (track, expected (vx, vy, wz) in the heading frame, fell)
        "forward along x": (spell(0.0, 6, 0.65, False, vx=0.3), (0.3, 0.0, 0.0), False),
        # heading +y, moving along +x: to the robot's right
        "sideways to the right": ([(t, x, y, z, math.pi / 2, f) for t, x, y, z, _, f in spell(0.0, 6, 0.65, False,
                                                                                           vx=0.2)],
                                  (0.0, -0.2, 0.0), False),
        "turning on the spot": (spell(0.0, 6, 0.65, False, wz=0.5), (0.0, 0.0, 0.5), False),
        # the velocity up to the fall only
        "walking, then fallen": (spell(0.0, 4, 0.65, False, vx=0.3) + spell(4.0, 2, 0.1, True, x=1.2),
                                 (0.3, 0.0, 0.0), True),
    }

    def test_achieved(self):
        for name, (made, expected, fell) in self.CASES.items():
            with self.subTest(name):
                got, got_fell = ra.achieved(made)
                for g, e in zip(got, expected):
                    self.assertAlmostEqual(g, e, places=6)
                self.assertEqual(got_fell, fell)

    def test_fall_before_settling_gives_no_velocity(self):
        got, fell = ra.achieved(spell(0.0, 1, 0.65, False) + spell(1.0, 3, 0.1, True))
        self.assertTrue(fell)
        self.assertTrue(all(math.isnan(v) for v in got))

    def test_tracks_skip_before_kick_off(self):
        robot = {"team": "Rivals", "number": 3, "pos": [1.0, 2.0, 0.6], "quat": [1, 0, 0, 0], "fallen": False}
        lines = [{"t": 0.0, "pm": "BeforeKickOff", "robots": [robot]}, {"t": 0.02, "pm": "PlayOn", "robots": [robot]}]
        self.assertEqual(ra.tracks(lines), {("Rivals", 3): [(0.02, 1.0, 2.0, 0.6, 0.0, False)]})


def game_line(t, pm, ball_x, robots):
    """A record line of a game at t: the ball at (ball_x, 0), robots (side, x) at y = 0."""
    return {"t": t, "pm": pm, "ball": [ball_x, 0.0, 0.11],
            "robots": [{"side": side, "pos": [x, 0.0, 0.6]} for side, x in robots]}


class Games(unittest.TestCase):
    def test_who_was_at_the_ball_and_where_it_went(self):
        lines = [
            game_line(0.0, "PlayOn", 0.0, [("left", -0.5), ("right", 3.0)]),  # left only: the ball 1 m on
            game_line(0.5, "PlayOn", 1.0, [("left", 0.5), ("right", 1.5)]),  # both: back 0.5 m
            game_line(1.0, "PlayOn", 0.5, [("left", -2.0), ("right", 1.2)]),  # right only: on towards -x
            game_line(1.5, "PlayOn", -1.0, [("left", -3.0), ("right", 1.2)]),  # into a set play: not counted
            game_line(2.0, "KickIn_Left", -1.0, [("left", -3.0), ("right", 1.2)]),  # not in play: not counted
            game_line(2.5, "PlayOn", -1.0, [("left", -3.0), ("right", 1.2)]),  # neither: 2 m on
            game_line(3.0, "PlayOn", 1.0, [("left", -3.0), ("right", 1.2)]),
        ]
        got = ra.ball_near(lines)
        expected = {"left": (0.5, 1.0), "right": (0.5, -1.5), "both": (0.5, -0.5), "neither": (0.5, 2.0)}
        for who, (seconds, metres) in expected.items():
            with self.subTest(who):
                self.assertAlmostEqual(got[who][0], seconds)
                self.assertAlmostEqual(got[who][1], metres)

    def test_set_plays_but_kick_offs_counted_with_their_lengths(self):
        modes = [(0.0, "BeforeKickOff"), (3.0, "KickOff_Left"), (5.0, "PlayOn"), (9.0, "corner_kick_left"),
                 (24.0, "PlayOn"), (30.0, "KickIn_Right"), (31.0, "PlayOn"), (40.0, "Goal_Left"),
                 (43.0, "KickOff_Right"), (45.0, "PlayOn"), (50.0, "KickIn_Right"), (52.0, "KickIn_Left"),
                 (53.0, "PlayOn"), (60.0, "goal_kick_right")]  # the last still running at the end
        lines = [game_line(t, pm, 0.0, []) for t, pm in modes]
        self.assertEqual(ra.set_plays(lines), {"corner_kick_left": [1, 15.0], "KickIn_Right": [2, 3.0],
                                               "KickIn_Left": [1, 1.0]})


FALL_AT = 4.0  # [s] the robot of a made fall record sinks below the fallen height here


def fall_record(vx=0.0, wz=0.0, other_x=10.0, ball_x=10.0, ball_vx=0.0, other_side="right", tip=0.0):
    """Record lines of a robot of the left side that walks at vx along x turning at wz, moves tip [m] on in the
    0.4 s before it falls at FALL_AT (the fall's own motion) and lies from then, another
    robot of other_side standing at (other_x, 0), the ball from (ball_x, 0) rolling at ball_vx from 3 s on."""
    lines = []
    for k in range(60):
        t = DT * k
        yaw = wz * t
        ball = ball_x + ball_vx * max(t - 3.0, 0.0)
        x = vx * t + tip * min(max((t - FALL_AT + 0.4) / 0.4, 0.0), 1.0)
        me = {"team": "L", "number": 5, "side": "left", "pos": [x, 0.0, 0.1 if t >= FALL_AT - 1e-9 else 0.65],
              "quat": [math.cos(yaw / 2), 0.0, 0.0, math.sin(yaw / 2)], "fallen": t >= FALL_AT - 1e-9}
        other = {"team": "R", "number": 2, "side": other_side, "pos": [other_x + vx * t, 0.0, 0.65],
                 "quat": [1.0, 0.0, 0.0, 0.0], "fallen": False}
        lines.append({"t": t, "pm": "PlayOn", "ball": [ball + vx * t, 0.0, 0.11], "robots": [me, other]})
    return lines


class FallCauses(unittest.TestCase):
    CASES = {  # name: (fall_record's arguments, the expected cause of the left robot's one fall)
        "standing, alone": ({}, "other"),
        "walking within the walk's range": ({"vx": 0.5}, "other"),
        "walking fast": ({"vx": 0.8}, "fast"),
        "turning fast": ({"wz": 1.0}, "fast"),
        # only the fall's own motion is fast: the robot's speed is taken before the fall's last TIPPING seconds
        "toppling fast": ({"tip": 0.5}, "other"),
        "touching another robot": ({"other_x": 0.4}, "contact"),
        "another robot a step off": ({"other_x": 0.7}, "other"),
        "at the ball": ({"ball_x": 0.3}, "ball"),
        "kicked the ball": ({"ball_x": 0.3, "ball_vx": 5.0}, "kick"),
        "a ball rolling by far off": ({"ball_x": 3.0, "ball_vx": 5.0}, "other"),
        # the first cause that holds: a kick before a touch, a touch before fast walking, fast walking before the ball
        "kick and touch": ({"ball_x": 0.3, "ball_vx": 5.0, "other_x": 0.4}, "kick"),
        "touch while walking fast": ({"vx": 0.8, "other_x": 0.4}, "contact"),
        "fast at the ball": ({"vx": 0.8, "ball_x": 0.3}, "fast"),
        "a teammate touching": ({"other_x": 0.4, "other_side": "left"}, "contact"),
    }

    def test_falls_by_cause(self):
        for name, (args, cause) in self.CASES.items():
            with self.subTest(name):
                expected = {c: int(c == cause) for c in ra.FALL_CAUSES}
                self.assertEqual(ra.fall_causes(fall_record(**args), "left"), expected)

    def test_only_the_sides_robots_counted(self):
        self.assertEqual(sum(ra.fall_causes(fall_record(), "right").values()), 0)


if __name__ == "__main__":
    unittest.main()
