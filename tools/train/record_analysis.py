"""What the evaluations read from a record of the stand-in server (`sim_server --record`, one JSON object a
line): each robot's track, its achieved velocity, its falls and get-ups, how long it lay still and which way it
faced; in games, which side was at the ball and the set plays. Plain Python and the body heights of the environments' library (t1lib.py): the evaluations share it.

A track is a list of (t, x, y, z, yaw, fallen) in play, z the torso's height. Whether a robot is down is the
one fall rule of the match summary and the replay (t1::FallRule through t1lib.fall_rule): down from its first
record below the fallen height until its torso has stood above STANDING_HEIGHT for STANDING_TIME, so the ups and
downs of a get-up count once. A robot that starts lying is down, and that first lying is not a fall.
"""
import math
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from t1lib import BODY, STOOD_TIME, fall_rule  # noqa: E402

STANDING_HEIGHT = BODY["STOOD_HEIGHT"]  # [m]
STANDING_TIME = STOOD_TIME  # [s]
UP_WITHIN = 10.0  # [s] a fall counts as quickly got up from within this
STILL_RADIUS = 0.05  # [m] a fallen robot whose torso stays this near one place lies still
SETTLE = 2.0  # [s] of play not counted in the achieved velocity
NAN3 = (math.nan, math.nan, math.nan)


def yaw_of(q):
    """The heading [rad] of the orientation q = (w, x, y, z)."""
    w, x, y, z = q
    return math.atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z))


def tracks(lines):
    """(team, number) -> the robot's track, from the record's lines after BeforeKickOff."""
    out = {}
    for line in lines:
        if line["pm"] == "BeforeKickOff":
            continue
        for r in line["robots"]:
            out.setdefault((r["team"], r["number"]), []).append((line["t"], *r["pos"], yaw_of(r["quat"]), r["fallen"]))
    return out


def achieved(track):
    """The mean (vx, vy, wz) in the heading frame after SETTLE up to the first fall (NaN each when less than two
    records are left), and whether the robot fell."""
    start = track[0][0] + SETTLE
    fell = any(p[5] for p in track)
    used = [p for p in track if p[0] >= start - 1e-9]
    if fell:
        first_fall = next(p[0] for p in track if p[5])
        used = [p for p in used if p[0] < first_fall]
    if len(used) < 2:
        return NAN3, fell
    # the way travelled, each step in the heading frame at its start, and the angle turned
    way = [0.0, 0.0, 0.0]
    for a, b in zip(used, used[1:]):
        c, s = math.cos(a[4]), math.sin(a[4])
        dx, dy = b[1] - a[1], b[2] - a[2]
        way[0] += c * dx + s * dy
        way[1] += -s * dx + c * dy
        way[2] += (b[4] - a[4] + math.pi) % (2 * math.pi) - math.pi
    seconds = used[-1][0] - used[0][0]
    return tuple(w / seconds for w in way), fell


def _rule(track):
    """Per record of the track: (time, down after it, since when the torso has stood tall or None)."""
    down, tall = fall_rule([p[0] for p in track], [p[3] for p in track])
    return list(zip((p[0] for p in track), down, tall))


def downs_of(track):
    """The falls by the fall rule: (time of the fall, seconds until the robot stood again or None when it did not
    before the end, seconds it lay until it stood again or the end)."""
    downs, fell_at, before = [], None, None
    for t, down, since in _rule(track):
        if down and before is False:
            fell_at = t
        elif not down and before and fell_at is not None:
            downs.append((fell_at, since - fell_at, since - fell_at))
            fell_at = None
        before = down
    if fell_at is not None:
        downs.append((fell_at, None, track[-1][0] - fell_at))
    return downs


def falls_of(track):
    """The number of falls from standing or walking, and of those after which the robot stood again."""
    downs = downs_of(track)
    return len(downs), sum(1 for d in downs if d[1] is not None)


def told(downs):
    """The falls whose outcome within UP_WITHIN is known: those that stood again, and those that lay long enough
    before the end to have stood within UP_WITHIN (a fall just before the end cannot tell)."""
    return [d for d in downs if d[1] is not None or d[2] >= UP_WITHIN + STANDING_TIME - 1e-9]


def still_spell(track):
    """The longest time [s] the robot was fallen with its torso within STILL_RADIUS of where that began, and the
    time it began (None when it never lay)."""
    longest, began, since = 0.0, None, None
    for t, x, y, z, _, fallen in track:
        if since is not None and (not fallen or math.dist((x, y, z), since[1:]) > STILL_RADIUS):
            since = None
        if fallen and since is None:
            since = (t, x, y, z)
        if since is not None and (began is None or t - since[0] > longest):
            longest, began = t - since[0], since[0]
    return longest, began


def posture_at(lines, key, t):
    """How the robot key = (team, number) lay at time t of the record: the way its trunk faces."""
    line = min(lines, key=lambda line: abs(line["t"] - t))
    w, x, y, z = next(r["quat"] for r in line["robots"] if (r["team"], r["number"]) == key)
    # world z components of the trunk's forward (x) and left (y) axes
    forward, left = 2.0 * (x * z - w * y), 2.0 * (y * z + w * x)
    if abs(forward) >= abs(left):
        return "on its back" if forward > 0 else "on its front"
    return "on its right side" if left > 0 else "on its left side"


def stood_after(track):
    """For a robot laid down at the start of its track: (seconds from the start until it stood by the fall rule,
    or None when it did not; whether it fell again after its torso first rose above STANDING_HEIGHT before that)."""
    start, lain, rose, fell_again = track[0][0], False, False, False
    for (_, _, _, z, _, fallen), (_, down, since) in zip(track, _rule(track)):
        lain = lain or down
        if not lain:
            continue
        if not down:
            return since - start, fell_again
        fell_again = fell_again or (rose and fallen)
        rose = rose or z > STANDING_HEIGHT
    return None, fell_again


G = 9.81  # [m/s^2]
SIDE_ACC = 2.0  # [m/s^2] |gravity's y| in the trunk frame from which the robot lies on a side (the get-up's limit)
FLAT_ACC = 8.0  # [m/s^2] gravity's x beyond which it lies flat on its back (+) or front (-)
TUCK_KNEES = 1.5  # [rad] both knees bent beyond this: a get-up routine's tuck (the neutral pose bends them 0.4)
ROUTINE_GAP = 5.0  # [s] a tuck this long after the last routine began begins another (each routine is longer)
NEIGHBOUR = 1.0  # [m] another robot's torso within this (on the field) counts as a neighbour against it
KNEES = (14, 20)  # the knee pitch joints in joint order


def gravity(q):
    """Gravity's pull as the accelerometer of a still trunk of orientation q = (w, x, y, z) reads it [m/s^2]: the
    field's up direction in the trunk frame, times G."""
    w, x, y, z = q
    return (G * 2.0 * (x * z - w * y), G * 2.0 * (y * z + w * x), G * (1.0 - 2.0 * (x * x + y * y)))


def lying_of(acc):
    """How a trunk whose still accelerometer reads acc lies: "side", "back", "front" or "other" (sitting, kneeling,
    half up: none of the three)."""
    if abs(acc[1]) >= SIDE_ACC:
        return "side"
    return "back" if acc[0] > FLAT_ACC else "front" if acc[0] < -FLAT_ACC else "other"


def lying_spell(lines, key, since, until):
    """What robot key = (team, number) did while it lay from since to until [s] of the record: the share of its
    records in each way of lying (lying_of), the longest time in a row on a side [s], its |gravity's y| at the
    median of its side records, how many routines began (both knees bent into the tuck ROUTINE_GAP or more after the
    last routine began: the routines bend them several times) and when, the
    share of records with another robot's torso within NEIGHBOUR and the nearest one [m]."""
    ways = {"side": 0, "back": 0, "front": 0, "other": 0}
    side_longest, side_began, side_y, starts, near, nearest = 0.0, None, [], [], 0, math.inf
    used = [line for line in lines if since - 1e-9 <= line["t"] <= until + 1e-9 and line["pm"] != "BeforeKickOff"]
    for line in used:
        me = next((r for r in line["robots"] if (r["team"], r["number"]) == key), None)
        if me is None:
            continue
        acc = gravity(me["quat"])
        way = lying_of(acc)
        ways[way] += 1
        if way == "side":
            side_began = line["t"] if side_began is None else side_began
            side_longest = max(side_longest, line["t"] - side_began)
            side_y.append(abs(acc[1]))
        else:
            side_began = None
        knees = me.get("joints")
        if knees and all(knees[j] > TUCK_KNEES for j in KNEES) and (not starts or
                                                                  line["t"] - starts[-1] >= ROUTINE_GAP - 1e-9):
            starts.append(line["t"])
        others = [math.dist(me["pos"][:2], r["pos"][:2]) for r in line["robots"] if r is not me]
        gap = min(others, default=math.inf)
        near += gap < NEIGHBOUR
        nearest = min(nearest, gap)
    n = max(sum(ways.values()), 1)
    side_y.sort()
    return {"shares": {w: c / n for w, c in ways.items()}, "side_longest": side_longest,
            "side_y": side_y[len(side_y) // 2] if side_y else math.nan, "routines": len(starts),
            "routine_starts": starts, "neighbour": near / n,
            "nearest": nearest}


AT_BALL_NEAR = 1.0  # [m] a robot's torso this near the ball is at it
AT_BALL = ("left", "right", "both", "neither")


def ball_near(lines):
    """{who: [seconds, metres]} of play on: how long only the left side's robots, only the right side's, both or
    neither were at the ball (a torso within AT_BALL_NEAR), and how far the ball went towards the right goal (+x)
    meanwhile (each step between two records counted by the first)"""
    shares = {who: [0.0, 0.0] for who in AT_BALL}
    for a, b in zip(lines, lines[1:]):
        if a["pm"] != "PlayOn" or b["pm"] != "PlayOn":
            continue
        sides = {r["side"] for r in a["robots"] if math.dist(r["pos"][:2], a["ball"][:2]) < AT_BALL_NEAR}
        who = "both" if len(sides) == 2 else sides.pop() if sides else "neither"
        shares[who][0] += b["t"] - a["t"]
        shares[who][1] += b["ball"][0] - a["ball"][0]
    return shares


def set_plays(lines):
    """{play mode: [count, seconds]} of the set plays but the kick-offs: how often each began and how long it lasted
    (until the next play mode; one still running at the record's end is not counted)"""
    plays, mode, since = {}, None, 0.0
    for line in lines:
        if line["pm"] == mode:
            continue
        if mode not in (None, "PlayOn", "BeforeKickOff", "GameOver") and not mode.startswith(("KickOff", "Goal_")):
            plays.setdefault(mode, [0, 0.0])
            plays[mode][0] += 1
            plays[mode][1] += line["t"] - since
        mode, since = line["pm"], line["t"]
    return plays


BEFORE_FALL = 2.0  # [s] before a fall (its first record below the fallen height) that its cause is looked for in
TIPPING = 0.5  # [s] the last of those, the fall's own motion: not counted in the robot's walking speed
SPEED_SPAN = 0.5  # [s] the walking speed and turn rate are taken over this much track
FAST_SPEED = 0.6  # [m/s] beyond the walk's training range of speeds
FAST_TURN = 0.5  # [rad/s] beyond the walk's training range of turn rates
CONTACT = 0.5  # [m] another robot's torso this near (on the field) touches the robot
KICKED = 1.0  # [m/s] the ball this fast with the robot's torso within KICKER of it: the robot kicked it
KICKER = 0.8  # [m]
AT_THE_BALL = 0.6  # [m] a torso this near the ball is at the ball (the approach's last steps, the kick pose)
FALL_CAUSES = ("kick", "contact", "fast", "ball", "other")


def fall_causes(lines, side):
    """{cause: falls} of the robots of side ("left" or "right"), by what each robot did in the BEFORE_FALL seconds
    before the fall, the first that holds of: "kick" (it sent the ball off faster than KICKED), "contact" (another
    robot's torso within CONTACT), "fast" (it walked faster than FAST_SPEED or turned faster than FAST_TURN before
    the fall's last TIPPING seconds), "ball" (its torso within AT_THE_BALL of the ball), "other"."""
    used = [line for line in lines if line["pm"] != "BeforeKickOff"]
    by_robot = tracks(lines)
    out = {cause: 0 for cause in FALL_CAUSES}
    for key, track in by_robot.items():
        if next(r["side"] for r in used[0]["robots"] if (r["team"], r["number"]) == key) != side:
            continue
        for fell_at, _, _ in downs_of(track):
            window = [line for line in used if fell_at - BEFORE_FALL - 1e-9 <= line["t"] <= fell_at + 1e-9]
            kick = contact = ball = False
            for a, b in zip(window, window[1:]):
                me = next(r for r in a["robots"] if (r["team"], r["number"]) == key)
                near = math.dist(me["pos"][:2], a["ball"][:2])
                speed = math.dist(a["ball"][:2], b["ball"][:2]) / max(b["t"] - a["t"], 1e-9)
                kick = kick or (near < KICKER and speed > KICKED)
                ball = ball or near < AT_THE_BALL
                contact = contact or any(math.dist(me["pos"][:2], r["pos"][:2]) < CONTACT
                                         for r in a["robots"] if r is not me)
            walked = [p for p in track if fell_at - BEFORE_FALL - 1e-9 <= p[0] <= fell_at - TIPPING + 1e-9]
            fast = False
            for k, a in enumerate(walked):
                b = next((p for p in walked[k:] if p[0] >= a[0] + SPEED_SPAN - 1e-9), None)
                if b is None:
                    break
                seconds = b[0] - a[0]
                turn = abs((b[4] - a[4] + math.pi) % (2 * math.pi) - math.pi)
                fast = fast or math.dist(a[1:3], b[1:3]) / seconds > FAST_SPEED or turn / seconds > FAST_TURN
            cause = ("kick" if kick else "contact" if contact else "fast" if fast else "ball" if ball
                     else "other")
            out[cause] += 1
    return out
