#!/usr/bin/python3
"""A seconds-long run of the training pipeline on a small batch: a seeded run is repeatable, a resumed run
continues the counters of its checkpoint and gives what an unbroken run gives, two processes started by
torchrun give what one process gives with the same batch, the checkpoint is small, the plot of the learning
curves is written, a run with shoves, bumpers, crowds, mean tracking, the mirror term and get-up starts from
recorded states runs (and a file that holds no states stops it with a message), a checkpoint is read without
running code from it (a file that is none stops train.py and export.py with a message), an option that is not finite or out of range
is a usage error, weights that are not finite are never saved, actions that are not finite fail the
environments' step with an error, the export of weights that are not finite leaves its output untouched, a
failed try stops the get-up search, the kick search shares a foot's tries among its ways to the kick, and the export of the result passes its check against the trainer. A
latency of 0 steps as the environments without one, and of 1 acts each action one control period later. And
the reward's running-mean velocity term tells a walk that sways about its command from one that is slow."""
import argparse
import contextlib
import importlib.util
import io
import json
import os
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
import torch

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import export  # noqa: E402
import get_up_search  # noqa: E402
import kick_search  # noqa: E402
import policy  # noqa: E402
import promote  # noqa: E402
import run_folder  # noqa: E402
from t1env import DT, INFO, LATENCIES, STATE_SIZE, Envs  # noqa: E402
import train  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
SMALL = ["--envs", "32", "--steps", "16", "--threads", "2", "--seed", "11", "--no-plot",
         "--push-interval", "2", "--push-speed", "0.3"]
CHECKPOINT_LIMIT = 4_000_000  # [bytes]
# two processes sum the gradients and statistics in another order than one: the weights after 2 iterations
# differ by rounding only (about 6e-6 when measured; from the third on the rounding grows through the robots'
# motions); a fault in sharing out the batch differs by 1e-2 or more
SPLIT_TOLERANCE = 1e-4
# torchrun of Debian's torch on Python 3.11 fails unless the standard output is redirected (and echoed)
TORCHRUN = ["/usr/bin/torchrun", "--standalone", "--nnodes=1", "--redirects", "1", "--tee", "1"]


def weights(path):
    return policy.read_checkpoint(path, "train_check.py")["model"]


def same(a, b):
    return all(torch.equal(a[k], b[k]) for k in a)


def largest_difference(a, b):
    return max(float((a[k].double() - b[k].double()).abs().max()) for k in a)


class Payload:
    """Unpickling it creates the file marker: code that a checkpoint read without care would run."""

    def __init__(self, marker):
        self.marker = marker

    def __reduce__(self):
        return open, (str(self.marker), "w")


def checkpoint_failures(d):
    """A file that is no checkpoint of train.py, one whose reading would run code among them, stops train.py and
    export.py with a message, and the code does not run."""
    marker = d / "marker"
    torch.save(dict(model={}, optimiser_state={}, torch_rng=Payload(marker), numpy_rng_key=torch.zeros(1), plain="{}"),
               d / "code.pt")
    (d / "text.pt").write_text("not a checkpoint\n")
    failures = []
    for name in ("code.pt", "text.pt"):
        for tool, run, args in (("train.py", train.main, SMALL + ["--iterations", "1"]),
                                ("export.py", export.main, ["--output", str(d / "x.onnx")])):
            try:
                run(args + ["--checkpoint", str(d / name)])
                failures.append(f"{tool} took {name}")
            except SystemExit as e:
                if "not a checkpoint of train.py" not in str(e):
                    failures.append(f"{tool} stopped on {name} with: {e}")
            if marker.exists():
                failures.append(f"{tool} ran the code in {name}")
                marker.unlink()
    return failures


# options that are usage errors: not finite or out of range
BAD_OPTIONS = [["--gamma", "nan"], ["--lam", "1.5"], ["--lr", "inf"], ["--clip", "-0.1"], ["--envs", "0"],
               ["--episode-seconds", "0"], ["--command-ranges", "0.6", "nan", "0.3", "0.5"], ["--minibatches", "0"],
               ["--gain-start", "-inf"], ["--minibatches", "1000"], ["--tracking-weights", "2", "-1"]]


def option_failures(d):
    """Each of BAD_OPTIONS stops train.py with a usage error naming the option before anything starts, and weights
    that are not finite are not saved over the checkpoint there."""
    failures = []
    for bad in BAD_OPTIONS:
        errors = io.StringIO()
        try:
            with contextlib.redirect_stderr(errors):
                train.main(SMALL + ["--checkpoint", str(d / "bad.pt"), "--fresh", "--iterations", "1"] + bad)
            failures.append(f"train.py ran with {' '.join(bad)}")
        except SystemExit as e:
            if e.code != 2 or bad[0] not in errors.getvalue():
                failures.append(f"train.py {' '.join(bad)} stopped with {e.code}: {errors.getvalue().strip()}")
    if (d / "bad.pt").exists():
        failures.append("a run with bad options wrote a checkpoint")
    saved = policy.read_checkpoint(d / "a.pt", "train_check.py")
    model = policy.ActorCritic(0.05)
    model.load_state_dict(saved["model"])
    with torch.no_grad():
        model.actor[0].weight[0, 0] = float("nan")
    before = (d / "a.pt").read_bytes()
    try:
        train.save(d / "a.pt", model, torch.optim.Adam(model.parameters()), saved["state"])
        failures.append("weights that are not finite were saved")
    except SystemExit as e:
        if "not finite" not in str(e):
            failures.append(f"saving weights that are not finite stopped with: {e}")
    if (d / "a.pt").read_bytes() != before:
        failures.append("saving weights that are not finite replaced the checkpoint")
    return failures


def not_finite_failures(d):
    """Actions that are not finite fail the environments' step with an error, not an abort of the process, and
    the export of weights that are not finite leaves the file it would replace untouched."""
    failures = []
    stepped = subprocess.run([sys.executable, "-c", "import numpy as np, t1env\n"
                              "envs = t1env.Envs(4, 2, 3)\nenvs.reset()\n"
                              "try:\n    envs.step(np.full((4, t1env.ACTIONS), np.nan, np.float32))\n"
                              "except RuntimeError as e:\n    print(e)\n"],
                             cwd=HERE, capture_output=True, text=True)
    if stepped.returncode != 0 or "should be finite" not in stepped.stdout:
        failures.append(f"a step with actions that are not finite ended {stepped.returncode}: "
                        f"{(stepped.stdout + stepped.stderr).strip()[-200:]}")
    saved = policy.read_checkpoint(d / "a.pt", "train_check.py")
    model = policy.ActorCritic(0.05)
    model.load_state_dict(saved["model"])
    with torch.no_grad():
        model.actor[2].bias[0] = float("nan")
    policy.save_checkpoint(d / "nan.pt", model, torch.optim.Adam(model.parameters()), saved["state"])
    before = (d / "walk.onnx").read_bytes()
    try:
        export.main(["--checkpoint", str(d / "nan.pt"), "--output", str(d / "walk.onnx")])
        failures.append("weights that are not finite were exported")
    except SystemExit as e:
        if "not all finite" not in str(e):
            failures.append(f"the export of weights that are not finite stopped with: {e}")
    if (d / "walk.onnx").read_bytes() != before or list(d.glob("walk.onnx.*")):
        failures.append("the export of weights that are not finite touched the output or left a file beside it")
    return failures


def get_up_search_failures(d):
    """A try of get_up_try that fails (here on a network that does not exist) stops the search with its message,
    and no file is written."""
    try:
        get_up_search.main(["front", "--network", str(d / "none.onnx"), "--minutes", "1", "--tries", "1",
                            "--lambda", "1", "--workers", "1", "--output", str(d / "get_up.yaml")])
        return ["get_up_search.py ran on with a network that does not exist"]
    except SystemExit as e:
        failures = [] if e.code and "a try failed" in str(e) else [f"get_up_search.py stopped with: {e}"]
    if (d / "get_up.yaml").exists():
        failures.append("get_up_search.py wrote a file after its tries failed")
    return failures


def kick_search_failures(d):
    """The kick search shares a foot's tries among its ways to the kick (here 7 tries: walking with a hold of 0.6 s,
    of 0.8 s, and standing: 3, 2 and 2), scores their mean, and reads its --from and --hold lists; a stand-in for
    kick_try prints what it was asked for."""
    tool = d / "kick_try_stub"
    tool.write_text("#!/bin/sh\necho \"$@\" >> " + str(d / "kick_calls.txt") +
                    "\necho score $4 standing $4/$4\n")
    tool.chmod(0o755)
    failures = []
    real_tool, kick_search.tool = kick_search.tool, lambda: tool
    try:
        arrivals = [("from", "walking", "hold", "0.6"), ("from", "walking", "hold", "0.8"), ("from", "standing")]
        score, standing, _ = kick_search.score(["keyframes:"], 7, 5, "net", d, "t", None, arrivals, "right")
    finally:
        kick_search.tool = real_tool
    calls = [line.split()[3:] for line in (d / "kick_calls.txt").read_text().splitlines()]
    if calls != [["3", "5", "from", "walking", "hold", "0.6"], ["2", "5", "from", "walking", "hold", "0.8"],
                 ["2", "5", "from", "standing"]]:
        failures.append(f"kick_search.py shared 7 tries among three ways as {calls}")
    if abs(score - (3 * 3 + 2 * 2 + 2 * 2) / 7) > 1e-9 or standing != 7:
        failures.append(f"kick_search.py scored the shares {score}, {standing} standing")
    for text, kind in (("walking,standing", kick_search.arrivals_from), ("0.6,0.8", kick_search.holds)):
        kind(text)
    for text, kind in (("walking,walk", kick_search.arrivals_from), ("0.6,-1", kick_search.holds),
                       ("0.6,x", kick_search.holds)):
        try:
            kind(text)
            failures.append(f"kick_search.py took {text}")
        except argparse.ArgumentTypeError:
            pass
    return failures


def mean_tracking_failures():
    """Over 2 s at a command of 0.3 m/s forward: robot 0 sways sideways by 0.15 m/s about it, robot 1 walks
    steadily 0.06 m/s slow. The sway costs the step's own tracking term more than the slow walk does; the
    running-mean term pays the swaying robot nearly in full and the slow one clearly less, and neither while
    it is touched or was just pushed."""
    means = policy.VelocityMeans(2)
    info = np.zeros((2, max(INFO.values()) + 1), np.float32)
    info[:, INFO["CMD_VX"]] = 0.3
    info[:, INFO["VX"]] = 0.3, 0.24
    for k in range(int(round(2.0 / DT))):
        info[0, INFO["VY"]] = 0.15 * np.sin(2 * np.pi * k * DT / 0.6)
        means.update(info)
        _, terms = policy.reward(info, means=means)
    failures = []
    if not (terms["lin_vel_mean"][0] > 0.95 and terms["lin_vel_mean"][1] < 0.75):
        failures.append(f"running-mean tracking gave {terms['lin_vel_mean']} to a swaying and a slow walk")
    for held_by in ("TOUCHED", "PUSHED"):  # a robot held back or pushed is not asked to keep the mean
        held = info.copy()
        held[:, INFO[held_by]] = 1
        if policy.reward(held, means=means)[1]["lin_vel_mean"].any():
            failures.append(f"the running-mean term pays while {held_by} is set")
    means.restart(np.array([True, False]))
    if means.walked[0].any() or means.command[0].any() or not means.walked[1].any():
        failures.append("restarting an episode's running means touched the wrong ones")
    return failures


def latency_failures():
    """A latency mix all on 0 steps as the environments without one, value for value; with all on 1 each action
    moves the robot one control period later (as an environment without latency sent the default pose first),
    while the observation shows the action last sent."""
    steps, n = 40, 4
    rng = np.random.default_rng(3)
    actions = 0.1 * rng.standard_normal((steps, n, policy.ACTIONS)).astype(np.float32)

    def run(mix, sent):
        envs = Envs(n, 2, 5, push_interval=1.0, push_speed=0.3)
        if mix is not None:
            envs.set_latency_mix(mix)
        envs.reset()
        out = [envs.step(a)[0] for a in sent]
        envs.close()
        return np.array(out)

    failures = []
    plain, zero = run(None, actions), run({"0": 1}, actions)
    if not np.array_equal(plain, zero):
        failures.append("a latency of 0 does not step as the environments without latency")
    late = run({"1": 1}, actions)
    shifted = run(None, np.concatenate([np.zeros_like(actions[:1]), actions[:-1]]))
    # the last-action entries of the observation (after velocity, gravity, gyro, command, angles and speeds)
    last = slice(3 + 3 + 3 + 3 + 2 * policy.ACTIONS, 3 + 3 + 3 + 3 + 3 * policy.ACTIONS)
    rest = np.ones(late.shape[-1], bool)
    rest[last] = False
    if not np.array_equal(late[..., rest], shifted[..., rest]):
        failures.append("a latency of 1 does not act each action one control period later")
    if not np.array_equal(late[..., last], actions):
        failures.append("with a latency of 1 the observation does not show the action last sent")
    if LATENCIES[:3] != ["0", "1", "2"]:
        failures.append(f"the latencies are {LATENCIES}, should start 0, 1, 2")
    return failures


def run_folder_failures(d):
    """A run started from a checkpoint keeps its files in its folder and only reads the checkpoint it started from:
    progress CSV of its own iterations, plot, options of each start, snapshots; its progress lines show no "nan"
    when no episode ended; resumed, it goes on in the same files. The shipped checkpoint is refused as a run's."""
    run, failures = d / "run", []
    before = (d / "a.pt").read_bytes()
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        train.main(SMALL + ["--run", str(run), "--from", str(d / "a.pt"), "--iterations", "6", "--save-every", "1",
                            "--snapshot-every", "5", "--plot"])
        train.main(SMALL + ["--run", str(run), "--iterations", "7"])
    text = out.getvalue()
    if "nan" in text or "no episode ended" not in text:
        failures.append(f"progress lines of iterations in which no episode ended: {text.splitlines()[-2]}")
    if (d / "a.pt").read_bytes() != before:
        failures.append("a run changed the checkpoint it started from")
    rows = (run / "walk.csv").read_text().splitlines()
    if rows[0].split(",") != run_folder.COLUMNS or [r.split(",")[0] for r in rows[1:]] != ["5", "6", "7"]:
        failures.append(f"the run's CSV holds {rows}, should be its header and iterations 5, 6, 7")
    starts = json.loads((run / "walk.options.json").read_text())
    if [s["started_from"] for s in starts] != [str(d / "a.pt"), str(run / "walk.pt")]:
        failures.append(f"the run's options file holds the starts from {[s['started_from'] for s in starts]}")
    for name in ("walk.png", "snapshots/walk-000005.pt"):
        if not (run / name).exists():
            failures.append(f"no {name} in the run's folder")
    # TensorBoard is optional: its event files are checked where it is installed
    if importlib.util.find_spec("tensorboard") and not list((run / "tensorboard").glob("events.out.tfevents.*")):
        failures.append("TensorBoard is installed, and the run wrote no event files")
    errors = io.StringIO()
    try:
        with contextlib.redirect_stderr(errors):
            train.main(SMALL + ["--checkpoint", str(run_folder.SHIPPED), "--iterations", "1"])
        failures.append("a run took the shipped checkpoint as its own")
    except SystemExit as e:
        if e.code != 2 or "only read" not in errors.getvalue():
            failures.append(f"a run on the shipped checkpoint stopped with {e.code}: {errors.getvalue().strip()}")
    return failures


def preset_failures():
    """A preset's options and the settings written from them give the same training settings: the preset shipped,
    and options that differ from every default."""
    failures = []
    changed = ["--push-interval", "3", "--bump-speed", "0.2", "0.9", "--command-mix", "stand=1,sideways=2",
               "--no-plot", "--mean-tracking", "0.5", "--latency-mix", "1=1", "--tracking-weights", "3", "1.5"]
    for name, argv in (("shipped", ["--preset", "shipped"]), ("changed options", changed)):
        args = train.parse_args(["--checkpoint", "x.pt"] + argv)
        again = train.parse_args(["--checkpoint", "x.pt"] + [w for words in train.settings_of(args) for w in words])
        differ = [k for k in vars(args) if k not in train.RUN_OPTIONS and getattr(args, k) != getattr(again, k)]
        if differ:
            failures.append(f"the settings written from {name} differ in {differ}")
    return failures


def promote_failures(d):
    """Promoting the run of run_folder_failures replaces the shipped checkpoint (here a stand-in in d) with the
    run's, exports its network, writes the preset from the run's last start and puts the log entry first."""
    failures = []
    saved = run_folder.SHIPPED, promote.LOG, promote.PRESET
    run_folder.SHIPPED, promote.LOG, promote.PRESET = d / "shipped.pt", d / "LOG.md", d / "shipped.preset"
    try:
        (d / "LOG.md").write_text("# Training log\n\nintroduction\n\n## an older entry\n\ntext\n")
        promote.main([str(d / "run"), "--network", str(d / "shipped.onnx"), "--note", "A note.", "--date", "2027-01-03"])
        if (d / "shipped.pt").read_bytes() != (d / "run/walk.pt").read_bytes() or not (d / "shipped.onnx").exists():
            failures.append("promote did not put the run's checkpoint and network in place")
        log = (d / "LOG.md").read_text()
        entry = log.find("## 2027-01-03: run run promoted, iteration 7 shipped")
        words = " ".join(log.split())
        if not 0 < entry < log.find("## an older entry") or "A note." not in words or "--push-interval 2" not in words \
                or f"from `{d / 'a.pt'}` at iteration 4" not in words:
            failures.append(f"the log after promote: {log}")
        preset = run_folder.read_preset(d / "shipped.preset")
        if train.parse_args(["--checkpoint", "x.pt"] + preset).push_interval != 2:
            failures.append(f"the preset written by promote: {preset}")
    finally:
        run_folder.SHIPPED, promote.LOG, promote.PRESET = saved
    return failures


def main():
    with tempfile.TemporaryDirectory() as tmp:
        d = pathlib.Path(tmp)
        train.main(SMALL + ["--checkpoint", str(d / "a.pt"), "--fresh", "--iterations", "4"])
        train.main(SMALL + ["--checkpoint", str(d / "b.pt"), "--fresh", "--iterations", "2"])
        train.main(SMALL + ["--checkpoint", str(d / "b.pt"), "--iterations", "4"])
        train.main(SMALL + ["--checkpoint", str(d / "c.pt"), "--fresh", "--iterations", "4"])
        train.main(SMALL + ["--checkpoint", str(d / "one.pt"), "--fresh", "--iterations", "2", "--plot"])
        subprocess.run(TORCHRUN + ["--nproc_per_node=2", "--log_dir", str(d / "logs"), str(HERE / "train.py")] +
                       SMALL + ["--checkpoint", str(d / "two.pt"), "--fresh", "--iterations", "2"],
                       check=True, env=dict(os.environ, OMP_NUM_THREADS="1"))
        a, b = (policy.read_checkpoint(d / name, "train_check.py") for name in ("a.pt", "b.pt"))
        failures = []
        if b["state"]["iteration"] != 4 or b["state"]["samples"] != 4 * 32 * 16:
            failures.append(f"resumed run ended at iteration {b['state']['iteration']}, {b['state']['samples']} samples")
        if not same(a["model"], weights(d / "c.pt")):
            failures.append("two seeded runs of 4 iterations differ")
        split = largest_difference(weights(d / "one.pt"), weights(d / "two.pt"))
        if not split < SPLIT_TOLERANCE:
            failures.append(f"two processes end {split:.2e} away from one process (limit {SPLIT_TOLERANCE})")
        if not (d / "one.png").stat().st_size > 0:
            failures.append("no plot of the learning curves beside the checkpoint")
        size = (d / "a.pt").stat().st_size
        if size > CHECKPOINT_LIMIT:
            failures.append(f"checkpoint of {size} bytes, limit {CHECKPOINT_LIMIT}")
        # shoves, bumpers, crowds with a lying robot getting up by the player's routines, the mirror term and get-up starts from recorded states run; a file of states that are not ones stops the run
        states = d / "states.txt"
        states.write_text(" ".join(["0.62", "1", "0", "0", "0"] + ["0"] * (STATE_SIZE - 5)) + "\n")
        train.main(SMALL + ["--checkpoint", str(d / "s.pt"), "--fresh", "--iterations", "2", "--push-interval", "0.1",
                            "--shove-force", "30", "--bumpers", "0.5", "--mean-tracking", "1",
                            "--get-up-states", str(states), "--start-mix", "get_up=1",
                            "--crowd-mix", "1=1,3=1", "--lying", "1", "--lying-get-up", "0.5", "1", "--mirror", "0.1"])
        if policy.read_checkpoint(d / "s.pt", "train_check.py")["state"]["iteration"] != 2:
            failures.append("the run with shoves, bumpers, crowds and get-up states did not end at iteration 2")
        (d / "short.txt").write_text("0.62 1 0 0 0\n")
        try:
            train.main(SMALL + ["--checkpoint", str(d / "t.pt"), "--fresh", "--iterations", "1",
                                "--get-up-states", str(d / "short.txt")])
            failures.append("a file of 5 numbers per line was taken as get-up states")
        except SystemExit as e:
            if f"should be lines of {STATE_SIZE}" not in str(e):
                failures.append(f"a file of 5 numbers per line stopped the run with: {e}")
        export.main(["--checkpoint", str(d / "a.pt"), "--output", str(d / "walk.onnx")])
        failures += run_folder_failures(d)
        failures += preset_failures()
        failures += promote_failures(d)
        failures += checkpoint_failures(d)
        failures += option_failures(d)
        failures += not_finite_failures(d)
        failures += get_up_search_failures(d)
        failures += kick_search_failures(d)
        failures += mean_tracking_failures()
        failures += latency_failures()
        if failures:
            sys.exit("train-check failed: " + "; ".join(failures))
        print(f"train-check passed: repeatable seeded runs, resume continues the counters, two processes end "
              f"{split:.1e} from one, checkpoint {size} bytes, plot written, a run keeps its files in its folder "
              f"and only reads what it started from, presets and promotion write what was trained, shoves, bumpers, crowds and get-up states run, "
              f"export matches the trainer, a file that is no checkpoint is refused unread, "
              f"bad options are usage errors, weights that are not finite are not saved, "
              f"actions that are not finite fail the step, the export keeps its output when its check fails, "
              f"a failed get-up try stops the search, the kick search shares its tries among its ways to the kick, "
              f"the running-mean tracking term tells sway from slowness "
              f"and pays nothing to a robot touched or just pushed, a latency of 0 steps as none and of 1 acts each "
              f"action one period later")


if __name__ == "__main__":
    main()
