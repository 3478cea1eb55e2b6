#!/usr/bin/python3
"""PPO training of the walking network in the physics world, in a run folder of its own.

usage: train.py [--run NAME] [--preset NAME] [--from FILE | --fresh] [--minutes M] [--envs N] [--threads T] ...
       torchrun --nproc_per_node=P train.py ...   (P processes sharing the --envs environments)

A run (--run NAME: runs/NAME/ of the source tree; a new name from the time when none is given) resumes from its
own checkpoint when it has one; otherwise it starts from --from (default: the shipped checkpoint
tools/train/checkpoints/walk.pt, which it only reads), or from new weights with --fresh. --preset NAME puts the
options of tools/train/checkpoints/NAME.preset before the command line's (which win); `shipped` is the settings
the shipped network was trained with last.

Every iteration collects envs × steps samples, updates actor and critic, and prints one progress line:
samples, samples/s, mean return and length of the episodes ended in it and their fall fraction (or "no episode
ended" when none did), velocity and turn-rate tracking errors, the gain multiplier of the joint law. The
checkpoint (networks, normaliser, optimiser, counters, random states) is written every --save-every iterations
and at the end, atomically; beside it (run_folder.py) the plot of this run's learning curves, the progress of
every iteration as CSV and, when TensorBoard is installed, as its event files, the options of each start, and a
snapshot of the checkpoint every --snapshot-every iterations.

Started by torchrun (several processes on one or several machines), each process steps its share of the
environments on --threads threads, the gradients and statistics are summed over the processes with the gloo
backend, and the first process writes the checkpoint, the plot and the progress line. A seed gives the same
run whatever the number of processes, up to the rounding of the sums.
"""
import argparse
import math
import os
import pathlib
import signal
import sys
import time

import numpy as np
import torch

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import policy  # noqa: E402
import run_folder  # noqa: E402
from t1env import (COMMAND_KINDS, CROWD_SIZES, INFO, LATENCIES, RUN_DEFAULTS, START_KINDS, STATE_SIZE,  # noqa: E402
                   mix_text, training_envs)
import t1env  # noqa: E402

# the environments' settings default to a training run's defaults as the environments' library gives them
# (t1env.RUN_DEFAULTS): pushes, the mixes of commands, starting poses and latencies, ranges, the episode's length
D = RUN_DEFAULTS
INF = float("inf")
# the ranges of the numeric options: (lowest, whether the lowest itself is allowed, highest); every value finite
RANGES = {"--minutes": (0, True, INF), "--iterations": (0, True, INF), "--envs": (1, True, INF),
          "--steps": (1, True, INF), "--threads": (1, True, INF), "--torch-threads": (1, True, INF),
          "--save-every": (1, True, INF), "--snapshot-every": (0, True, INF), "--init-std": (0, False, INF), "--std-set": (0, False, INF),
          "--lr": (0, False, INF), "--lr-min": (0, False, INF), "--lr-max": (0, False, INF),
          "--kl-target": (0, False, INF), "--epochs": (1, True, INF), "--minibatches": (1, True, INF),
          "--gamma": (0, True, 1), "--lam": (0, True, 1), "--clip": (0, False, INF), "--entropy": (0, True, INF),
          "--episode-seconds": (0, False, INF), "--push-interval": (0, True, INF), "--push-speed": (0, True, INF),
          "--shove-force": (0, True, INF), "--shove-seconds": (0, True, INF), "--get-up-noise": (0, True, INF),
          "--command-ranges": (0, True, INF), "--mean-tracking": (0, True, INF),
          "--tracking-weights": (0, True, INF), "--gain-start": (0, False, INF),
          "--mirror": (0, True, INF), "--gain-set": (0, False, INF), "--gain-max": (0, False, INF), "--gain-target": (0, False, INF),
          "--gain-rate": (0, True, INF), "--gain-falls": (0, False, INF)}


def with_preset(argv):
    """argv with the options of its --preset (the last one given) put before it."""
    p = argparse.ArgumentParser(add_help=False)
    p.add_argument("--preset")
    known, _ = p.parse_known_args(argv)
    return (run_folder.read_preset(known.preset) if known.preset else []) + list(argv)


def parse_args(argv=None):
    argv = with_preset(sys.argv[1:] if argv is None else argv)
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--run", help="the run: runs/NAME/ of the source tree, or a folder (default: a new name from the "
                                 "time)")
    p.add_argument("--checkpoint", type=pathlib.Path, help="the run's checkpoint (default: walk.pt in its folder)")
    p.add_argument("--preset", help="options from tools/train/checkpoints/NAME.preset (or a file) before the "
                                    "command line's")
    p.add_argument("--from", dest="start_from", type=pathlib.Path, default=run_folder.SHIPPED,
                   help="the checkpoint a run without one of its own starts from, only read (default: the shipped "
                        "one)")
    p.add_argument("--fresh", action="store_true",
                   help="start from new weights drawn from the seed, even when the run has a checkpoint")
    p.add_argument("--minutes", type=float, default=0, help="stop after this much wall time (0: never)")
    p.add_argument("--iterations", type=int, default=0,
                   help="stop when the run's checkpoint has this many iterations (0: never)")
    p.add_argument("--envs", type=int, default=640, help="environments in all, shared out over the processes")
    p.add_argument("--steps", type=int, default=24, help="control periods per environment and iteration")
    p.add_argument("--threads", type=int, default=10, help="environment threads of each process")
    p.add_argument("--torch-threads", type=int, default=1, help="torch threads (BLAS threads: OPENBLAS_NUM_THREADS)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--save-every", type=int, default=20)
    p.add_argument("--snapshot-every", type=int, default=500,
                   help="a copy of the checkpoint in snapshots/ of the run this often [iterations] (0: none)")
    p.add_argument("--plot", action=argparse.BooleanOptionalAction, default=True,
                   help="write the plot of the run's learning curves beside the checkpoint")
    p.add_argument("--tensorboard", action=argparse.BooleanOptionalAction, default=True,
                   help="write TensorBoard event files beside the checkpoint when TensorBoard is installed")
    p.add_argument("--init-std", type=float, default=0.05, help="[rad] starting exploration noise")
    p.add_argument("--std-set", type=float, default=None,
                   help="[rad] set the exploration noise to this whatever the checkpoint holds")
    p.add_argument("--lr", type=float, default=3e-4)
    p.add_argument("--lr-min", type=float, default=1.5e-4)
    p.add_argument("--lr-max", type=float, default=1e-3)
    p.add_argument("--kl-target", type=float, default=0.02)
    p.add_argument("--epochs", type=int, default=5)
    p.add_argument("--minibatches", type=int, default=4)
    p.add_argument("--gamma", type=float, default=0.99)
    p.add_argument("--lam", type=float, default=0.95)
    p.add_argument("--clip", type=float, default=0.2)
    p.add_argument("--entropy", type=float, default=0.0)
    p.add_argument("--episode-seconds", type=float, default=D["episode_seconds"])
    p.add_argument("--push-interval", type=float, default=D["push_interval"],
                   help="[s] mean time between pushes (0: none)")
    p.add_argument("--push-speed", type=float, default=D["push_speed"], help="[m/s] largest push")
    p.add_argument("--shove-force", type=float, default=D["shove_force"],
                   help="[N] with each push, a force of up to this on the trunk in its direction, as a robot "
                        "running into it gives (0: none)")
    p.add_argument("--shove-seconds", type=float, default=D["shove_seconds"], help="[s] how long a shove lasts")
    p.add_argument("--bumpers", type=float, default=D["bumpers"],
                   help="share of the environments with a second robot that stands stiff 0.8 to 2 m away and runs "
                        "into the trained one 0.5 to 6 s into each episode (0: none)")
    p.add_argument("--bump-speed", type=float, nargs=2, default=D["bump_speed"], metavar=("MIN", "MAX"),
                   help="[m/s] the bumper's speed when it runs into the trained robot")
    p.add_argument("--crowd-mix", default=mix_text(D["crowd_mix"]),
                   help=f"shares of the robots in worlds of {', '.join(CROWD_SIZES)} trained robots, SIZE=W,...; "
                        "a crowd's robots walk together, across each other's path and shoulder to shoulder, "
                        "and a fall ends only the fallen robot's episode")
    p.add_argument("--together", type=float, default=D["together"],
                   help="share of a crowd robot's commands that bring it to the others (the rest: --command-mix)")
    p.add_argument("--lying", type=float, default=D["lying"],
                   help="share of the crowds with a robot that is not trained lying in the way, laid down again "
                        "every 3 to 10 s near where the others meet")
    p.add_argument("--lying-get-up", type=float, nargs=2, default=D["lying_get_up"], metavar=("MIN", "MAX"),
                   help="[s] the lying robots get up by the player's keyframe routines instead of lying limp, and "
                        "are laid down again every MIN to MAX s")
    p.add_argument("--command-mix", default=mix_text(D["command_mix"]),
                   help=f"weights of the kinds of command drawn ({', '.join(COMMAND_KINDS)}), KIND=W,...")
    p.add_argument("--start-mix", default=mix_text(D["start_mix"]),
                   help=f"weights of the starting poses ({', '.join(START_KINDS)}), KIND=W,...")
    p.add_argument("--latency-mix", default=mix_text(D["latency_mix"]),
                   help=f"weights of the latencies drawn for each episode, in control periods ({', '.join(LATENCIES)}): "
                        "the action answering the observation of period k acts from period k + L, L=W,...")
    p.add_argument("--get-up-noise", type=float, default=D["get_up_noise"], help="[rad] joint spread of the get_up start")
    p.add_argument("--get-up-states", type=pathlib.Path,
                   help="the get_up start draws from these states in which the get-up routines end (get_up_try "
                        "... states FILE writes them) instead of the default pose with --get-up-noise")
    p.add_argument("--command-ranges", type=float, nargs=4, default=D["command_ranges"],
                   metavar=("FORWARD", "BACKWARD", "SIDEWAYS", "TURN"),
                   help="largest speeds of the drawn commands [m/s, m/s, m/s, rad/s]")
    p.add_argument("--mirror", type=float, default=0.0,
                   help="weight of the symmetry term: the squared difference between the action for the mirrored "
                        "observation and the mirrored action, so that walking right is walking left mirrored (0: none)")
    p.add_argument("--mean-tracking", type=float, default=0.0,
                   help="weight of the reward for tracking the velocity's running mean over 0.5 s "
                        "(policy.VelocityMeans; 0: none)")
    p.add_argument("--tracking-weights", type=float, nargs=2, metavar=("VELOCITY", "TURN"),
                   default=[policy.REWARD["lin_vel"], policy.REWARD["yaw_rate"]],
                   help="weights of the rewards for tracking the commanded velocity and turn rate")
    p.add_argument("--gain-start", type=float, default=D["gain_scale"],
                   help="gain multiplier S of the joint law where the checkpoint holds none (1: the real law)")
    p.add_argument("--gain-set", type=float, default=None,
                   help="start at this S whatever the checkpoint holds (e.g. after a change of the world)")
    p.add_argument("--gain-max", type=float, default=None,
                   help="S never rises above this (default: the larger of --gain-start and the S at the start)")
    p.add_argument("--gain-target", type=float, default=1.0,
                   help="lower S towards this while the falls stay low (1: the real law)")
    p.add_argument("--gain-rate", type=float, default=0.006, help="largest change of ln S per iteration")
    p.add_argument("--gain-falls", type=float, default=0.1,
                   help="falls per episode length of robot time (smoothed) at which S is held; above it S rises")
    args = p.parse_args(argv)
    args.argv = argv
    check_ranges(p, args)
    if args.checkpoint is None:
        args.checkpoint = run_folder.checkpoint_of(args.run or run_folder.new_run_name())
    if run_folder.is_shipped(args.checkpoint):
        p.error(f"--checkpoint {args.checkpoint}: the shipped checkpoint is only read by training (make promote "
                f"replaces it); train in a run of your own (--run NAME)")
    if args.minibatches > args.envs * args.steps:
        p.error(f"--minibatches {args.minibatches}: more than the {args.envs * args.steps} samples of an iteration")
    args.command_mix = parse_mix(p, "--command-mix", args.command_mix, COMMAND_KINDS)
    args.start_mix = parse_mix(p, "--start-mix", args.start_mix, START_KINDS)
    args.latency_mix = parse_mix(p, "--latency-mix", args.latency_mix, LATENCIES)
    args.crowd_mix = parse_mix(p, "--crowd-mix", args.crowd_mix, CROWD_SIZES)
    for option, value in (("--together", args.together), ("--lying", args.lying)):
        if not 0 <= value <= 1:
            p.error(f"{option} {value}: should be a share from 0 to 1")
    if args.lying_get_up is not None and not 0 < args.lying_get_up[0] <= args.lying_get_up[1] < float("inf"):
        p.error(f"--lying-get-up {args.lying_get_up[0]} {args.lying_get_up[1]}: should be 0 < MIN <= MAX")
    if not 0 <= args.bumpers <= 1:
        p.error(f"--bumpers {args.bumpers}: should be a share from 0 to 1")
    if not 0 <= args.bump_speed[0] <= args.bump_speed[1] < float("inf"):
        p.error(f"--bump-speed {args.bump_speed[0]} {args.bump_speed[1]}: should be 0 <= MIN <= MAX")
    return args


# the options that say how a run is run rather than what it trains: left out of a preset
RUN_OPTIONS = {"run", "checkpoint", "preset", "start_from", "fresh", "minutes", "iterations", "threads",
               "torch_threads", "seed", "save_every", "snapshot_every", "plot", "tensorboard", "argv"}


def settings_of(args, every=True):
    """The training settings of parsed options as train.py options, one list of words each (a preset): every one,
    so that the preset stays what it was when a default changes, or only those that differ from the defaults."""
    defaults = vars(parse_args(["--checkpoint", "unused.pt"]))
    words = []
    for key, value in vars(args).items():
        if key in RUN_OPTIONS or value is None or (not every and value == defaults[key]):
            continue
        option = "--" + key.replace("_", "-")
        if isinstance(value, bool):
            words.append([option if value else "--no-" + option[2:]])
        elif isinstance(value, dict):
            words.append([option, ",".join(f"{k}={w:g}" for k, w in value.items())])
        elif isinstance(value, list):
            words.append([option] + [f"{v:g}" for v in value])
        else:
            words.append([option, f"{value:g}" if isinstance(value, float) else str(value)])
    return words


def check_ranges(parser, args):
    """A numeric option that is not finite or outside its range in RANGES is a usage error."""
    for option, (low, low_allowed, high) in RANGES.items():
        values = getattr(args, option[2:].replace("-", "_"))
        for value in values if isinstance(values, list) else [] if values is None else [values]:
            if not (math.isfinite(value) and (value >= low if low_allowed else value > low) and value <= high):
                bounds = f"{'>=' if low_allowed else '>'} {low}" + (f" and <= {high}" if high < INF else "")
                parser.error(f"{option} {value}: should be a finite number {bounds}")


def parse_mix(parser, option, text, kinds):
    """KIND=WEIGHT,... as a dict; a kind not in kinds or a weight below 0 is a usage error."""
    mix = {}
    for item in text.split(","):
        kind, _, weight = item.partition("=")
        kind = kind.strip()
        try:
            mix[kind] = float(weight)
        except ValueError:
            parser.error(f"{option}: '{item}' should be KIND=WEIGHT")
        if kind not in kinds:
            parser.error(f"{option}: unknown kind '{kind}', known: {', '.join(kinds)}")
        if not mix[kind] >= 0:
            parser.error(f"{option}: weight of '{kind}' is {weight}, should be 0 or more")
    if not sum(mix.values()) > 0:
        parser.error(f"{option}: the weights add up to 0")
    return mix


class Group:
    """The processes of a run: one without torchrun, else torchrun's, joined over gloo; sums across them."""

    def __init__(self):
        self.size = int(os.environ.get("WORLD_SIZE", "1"))
        self.rank = int(os.environ.get("RANK", "0"))
        if self.size > 1:
            torch.distributed.init_process_group("gloo")

    def sum(self, tensor):
        """The element-wise sum of tensor over the processes (in place, and returned)."""
        if self.size > 1:
            torch.distributed.all_reduce(tensor)
        return tensor

    def close(self):
        if self.size > 1:
            torch.distributed.destroy_process_group()


def get_up_states(path):
    """the robot states of a file get_up_try wrote (one state of STATE_SIZE numbers per line)."""
    try:
        states = np.loadtxt(path, ndmin=2)
    except (OSError, ValueError) as e:
        sys.exit(f"train.py: --get-up-states {path}: {e}")
    if states.shape[1] != STATE_SIZE or len(states) == 0:
        sys.exit(f"train.py: --get-up-states {path}: {states.shape[0]} lines of {states.shape[1]} numbers, "
                 f"should be lines of {STATE_SIZE}")
    return states


def next_gain_scale(scale, falls_smoothed, args):
    """The curriculum on the gain multiplier: ln S falls by up to --gain-rate per iteration while the smoothed
    fall rate (falls per episode length of robot time) is below --gain-falls, in proportion to how far below,
    and rises as far above it (never above --gain-max nor below --gain-target)."""
    if not np.isfinite(falls_smoothed):
        return scale
    drive = float(np.clip(1.0 - falls_smoothed / args.gain_falls, -1.0, 1.0))
    ceiling = args.gain_max if args.gain_max is not None else max(args.gain_start, scale)
    low, high = sorted((args.gain_target, ceiling))
    return float(np.clip(scale * np.exp(-args.gain_rate * drive), low, high))


def save(path, model, optimiser, state):
    """Writes the checkpoint atomically; weights that are not finite stop the run and keep the file there."""
    bad = [k for k, v in model.state_dict().items() if v.is_floating_point() and not torch.isfinite(v).all()]
    if bad:
        sys.exit(f"train.py: iteration {state['iteration']}: {', '.join(bad)} not finite: {path} not written "
                 f"(the checkpoint there is kept)")
    path.parent.mkdir(parents=True, exist_ok=True)
    tmp = path.with_suffix(".tmp")
    policy.save_checkpoint(tmp, model, optimiser, state)
    os.replace(tmp, path)


def load(args):
    """Model, optimiser and state: the checkpoint's, or new ones drawn from the seed."""
    # the seed comes first: it draws the networks' starting weights (a resumed run loads them instead)
    torch.manual_seed(args.seed)
    np.random.seed(args.seed)
    model = policy.ActorCritic(args.init_std)
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    state = dict(iteration=0, samples=0, lr=args.lr, seconds=0.0, history=[])
    resumed = args.checkpoint.exists() and not args.fresh
    source = args.checkpoint if resumed else None if args.fresh else args.start_from
    if source is not None:
        saved = policy.read_checkpoint(source, "train.py")
        policy.load_model(model, saved, source, "train.py")
        try:
            optimiser.load_state_dict(saved["optimiser"])
            state = saved["state"]
            torch.set_rng_state(saved["torch_rng"])
            np.random.set_state(saved["numpy_rng"])
        except (KeyError, TypeError, ValueError, RuntimeError, AttributeError) as e:
            sys.exit(f"train.py: --checkpoint {source}: its optimiser or random state is unreadable ({e})")
    if not resumed:
        # the run's own history, plot and CSV begin here
        state["run_first_iteration"] = state["iteration"]
    state.setdefault("run_first_iteration", 0)
    state.setdefault("gain_scale", args.gain_start)
    state.setdefault("falls_smoothed", float("nan"))
    if args.std_set is not None:
        with torch.no_grad():
            model.log_std.fill_(float(np.log(args.std_set)))
    if args.gain_set is not None:
        state["gain_scale"], state["falls_smoothed"] = args.gain_set, float("nan")
    return model, optimiser, state, source


class Rollout:
    """The samples of one iteration for this process's environments, [steps, envs] each, and the figures of
    the episodes that ended in it as sums over the processes' counts."""

    def __init__(self, T, n):
        self.obs = np.zeros((T, n, policy.OBS), np.float32)
        self.priv = np.zeros((T, n, policy.PRIVILEGED), np.float32)
        self.act = np.zeros((T, n, policy.ACTIONS), np.float32)
        self.logp = np.zeros((T, n), np.float32)
        self.val = np.zeros((T, n), np.float32)
        self.rew = np.zeros((T, n), np.float32)
        self.done = np.zeros((T, n), np.float32)
        self.last_value = np.zeros(n, np.float32)
        # sums: ended episodes, their returns, lengths, falls; moving samples and their velocity error; all
        # samples' turn-rate error; standing samples and their drift; reward of every sample
        self.figures = dict(ended=0.0, returns=0.0, lengths=0.0, falls=0.0, moving=0.0, v_err=0.0, samples=0.0,
                            w_err=0.0, standing=0.0, drift=0.0, reward=0.0)


class Runner:
    """This process's share of the environments and the episodes under way in them."""

    def __init__(self, args, group, iteration):
        if args.envs % group.size:
            sys.exit(f"train.py: --envs {args.envs} does not share out evenly over {group.size} processes")
        self.total = args.envs
        self.n = args.envs // group.size
        self.first = group.rank * self.n
        # a resumed run draws new episodes: the environments' seed follows the iteration
        states = get_up_states(args.get_up_states) if args.get_up_states else None
        try:
            self.envs = training_envs(
                self.n, args.threads, args.seed * 1_000_003 + iteration, first=self.first,
                **{k: getattr(args, k) for k in RUN_DEFAULTS if k not in ("get_up_states", "gain_scale")},
                get_up_states=states)
        except RuntimeError as e:
            if states is None:
                raise
            sys.exit(f"train.py: --get-up-states {args.get_up_states}: {e}")
        self.obs, self.priv = None, None
        self.ep_return = np.zeros(self.n)
        self.ep_length = np.zeros(self.n, int)
        self.means = policy.VelocityMeans(self.n)
        self.weights = dict(policy.REWARD, lin_vel_mean=args.mean_tracking, lin_vel=args.tracking_weights[0],
                            yaw_rate=args.tracking_weights[1])

    def start(self, gain_scale):
        self.envs.set_gain_scale(gain_scale)
        self.obs, self.priv = self.envs.reset()


def rollout(model, runner, T, gamma):
    """T control periods of every environment under the current policy with its exploration noise."""
    buf = Rollout(T, runner.n)
    f = buf.figures
    envs = runner.envs
    lo, hi = runner.first, runner.first + runner.n
    with torch.no_grad():
        std = model.std()
        for t in range(T):
            obs, priv = runner.obs, runner.priv
            o = torch.from_numpy(obs)
            mean = model.mean_action(o)
            # every process draws the noise of the whole batch and takes its rows: the same draws for any split
            noise = torch.randn((runner.total, policy.ACTIONS))[lo:hi]
            action = mean + std * noise
            buf.obs[t], buf.priv[t] = obs, priv
            buf.act[t] = action.numpy()
            buf.logp[t] = policy.log_prob(action, mean, std).numpy()
            buf.val[t] = model.value(o, torch.from_numpy(priv)).numpy()
            runner.obs, runner.priv, info, done, truncated = envs.step(buf.act[t])
            runner.means.update(info)
            r, _ = policy.reward(info, runner.weights, runner.means)
            runner.means.restart(done)
            if truncated.any():
                # an episode cut by its length is bootstrapped from the value of its last state
                tv = model.value(torch.from_numpy(envs.terminal_obs[truncated]),
                                 torch.from_numpy(envs.terminal_priv[truncated])).numpy()
                r[truncated] += gamma * tv
            buf.rew[t], buf.done[t] = r, done
            runner.ep_return += r
            runner.ep_length += 1
            moving = info[:, INFO["STANDING"]] < 0.5
            ve = np.hypot(info[:, INFO["CMD_VX"]] - info[:, INFO["VX"]], info[:, INFO["CMD_VY"]] - info[:, INFO["VY"]])
            f["moving"] += moving.sum()
            f["v_err"] += ve[moving].sum()
            f["samples"] += len(info)
            f["w_err"] += np.abs(info[:, INFO["CMD_WZ"]] - info[:, INFO["YAW_RATE"]]).sum()
            f["standing"] += (~moving).sum()
            f["drift"] += np.hypot(info[:, INFO["VX"]], info[:, INFO["VY"]])[~moving].sum()
            f["reward"] += r.sum()
            f["ended"] += done.sum()
            f["returns"] += runner.ep_return[done].sum()
            f["lengths"] += runner.ep_length[done].sum()
            f["falls"] += info[done, INFO["FALLEN"]].sum()
            runner.ep_return[done] = 0
            runner.ep_length[done] = 0
        buf.last_value = model.value(torch.from_numpy(runner.obs), torch.from_numpy(runner.priv)).numpy()
    return buf


def advantages(buf, gamma, lam):
    """Generalised advantage estimates and the value targets (returns), [steps, envs] each."""
    T = len(buf.rew)
    adv = np.zeros_like(buf.rew)
    gae = np.zeros_like(buf.rew[0])
    for t in reversed(range(T)):
        next_value = buf.last_value if t == T - 1 else buf.val[t + 1]
        nonterminal = 1.0 - buf.done[t]
        delta = buf.rew[t] + gamma * next_value * nonterminal - buf.val[t]
        gae = delta + gamma * lam * nonterminal * gae
        adv[t] = gae
    return adv, adv + buf.val


def moments(group, x):
    """Count, mean and (biased) variance of the rows of x over the processes, in float64."""
    width = x.shape[-1] if x.ndim > 1 else 1
    x = torch.as_tensor(x, dtype=torch.float64).reshape(-1, width)
    sums = group.sum(torch.cat([torch.tensor([float(len(x))], dtype=torch.float64), x.sum(0), (x * x).sum(0)]))
    n = sums[0]
    mean = sums[1:1 + x.shape[1]] / n
    var = (sums[1 + x.shape[1]:] / n - mean * mean).clamp(min=0)
    return n, mean, var


MIRROR_OBS = (torch.from_numpy(t1env.MIRROR_OBS_INDEX).long(), torch.from_numpy(t1env.MIRROR_OBS_SIGN))
MIRROR_ACTION = (torch.from_numpy(t1env.MIRROR_ACTION_INDEX).long(), torch.from_numpy(t1env.MIRROR_ACTION_SIGN))


def mirror_loss(model, obs, mean):
    """The sum over the samples of |mean action of the mirrored observation - mirrored mean action|²."""
    mirrored = model.mean_action(obs[:, MIRROR_OBS[0]] * MIRROR_OBS[1])
    return ((mirrored - mean[:, MIRROR_ACTION[0]] * MIRROR_ACTION[1]) ** 2).sum()


def update(model, optimiser, buf, adv, ret, runner, group, args, state):
    """PPO epochs over the whole batch: each minibatch is drawn from all processes' samples alike, each process
    adds the gradient of its own rows, and the sums make every process take the same step. Returns the mean
    KL divergence of the policy's change."""
    T, n, N = len(buf.rew), runner.n, runner.total
    b_obs = torch.from_numpy(buf.obs.reshape(-1, policy.OBS))
    b_priv = torch.from_numpy(buf.priv.reshape(-1, policy.PRIVILEGED))
    b_act = torch.from_numpy(buf.act.reshape(-1, policy.ACTIONS))
    b_logp = torch.from_numpy(buf.logp.reshape(-1))
    b_ret = torch.from_numpy(ret.reshape(-1))
    count, adv_mean, adv_var = moments(group, adv.reshape(-1))
    # the unbiased spread, as torch.std
    adv_std = torch.sqrt(adv_var * count / (count - 1))
    b_adv = ((torch.from_numpy(adv.reshape(-1)).double() - adv_mean) / (adv_std + 1e-8)).float()
    total = T * N
    mb = total // args.minibatches
    params = list(model.parameters())
    kls = []
    for _ in range(args.epochs):
        perm = torch.randperm(total)
        epoch_kl = torch.zeros(1, dtype=torch.float64)
        for k in range(args.minibatches):
            # sample g of the batch is step g // N of environment g % N; keep this process's, in perm order
            g = perm[k * mb:(k + 1) * mb]
            env = g % N
            mine = (env >= runner.first) & (env < runner.first + n)
            idx = (g[mine] // N) * n + (env[mine] - runner.first)
            mean = model.mean_action(b_obs[idx])
            std = model.std()
            logp = policy.log_prob(b_act[idx], mean, std)
            ratio = torch.exp(logp - b_logp[idx])
            pg = -torch.min(ratio * b_adv[idx], ratio.clamp(1 - args.clip, 1 + args.clip) * b_adv[idx]).sum() / mb
            v = model.value(b_obs[idx], b_priv[idx])
            v_loss = ((v - b_ret[idx]) ** 2).sum() / mb
            entropy = torch.log(std).sum()
            loss = pg + 1.0 * v_loss - args.entropy * entropy / group.size
            if args.mirror > 0:
                loss = loss + args.mirror * mirror_loss(model, b_obs[idx], mean) / mb
            optimiser.zero_grad()
            loss.backward()
            if group.size > 1:
                flat = group.sum(torch.cat([p.grad.reshape(-1) for p in params]))
                offset = 0
                for p in params:
                    p.grad.copy_(flat[offset:offset + p.numel()].view_as(p))
                    offset += p.numel()
            torch.nn.utils.clip_grad_norm_(params, 1.0)
            optimiser.step()
            with torch.no_grad():
                kl = group.sum(torch.tensor([((ratio - 1) - torch.log(ratio)).double().sum().item() / mb]))
                epoch_kl += kl
                kls.append(kl.item())
        # adaptive step size on the policy's change
        mean_kl = epoch_kl.item() / args.minibatches
        if mean_kl > 2 * args.kl_target:
            state["lr"] = max(args.lr_min, state["lr"] / 1.5)
        elif mean_kl < args.kl_target / 2:
            state["lr"] = min(args.lr_max, state["lr"] * 1.5)
        for settings in optimiser.param_groups:
            settings["lr"] = state["lr"]
    # the normaliser moves only between updates, so each update sees the inputs as they were collected
    with torch.no_grad():
        for norm, x in ((model.obs_norm, buf.obs), (model.priv_norm, buf.priv)):
            norm.update_moments(*moments(group, x))
    return float(np.mean(kls))


def progress(group, buf, state, model, kl, seconds, t_collect):
    """The iteration's figures over all processes, as a dict for the history, and its line."""
    f = buf.figures
    keys = list(f)
    sums = group.sum(torch.tensor([float(f[k]) for k in keys], dtype=torch.float64))
    s = dict(zip(keys, sums.tolist()))

    def ratio(a, b):
        return a / b if b else float("nan")

    line = dict(it=state["iteration"], samples=state["samples"], sps=s["samples"] / seconds, ended=s["ended"],
                ret=ratio(s["returns"], s["ended"]), len=ratio(s["lengths"], s["ended"]) * policy.DT,
                falls=ratio(s["falls"], s["ended"]), v_err=ratio(s["v_err"], s["moving"]),
                w_err=ratio(s["w_err"], s["samples"]), drift=ratio(s["drift"], s["standing"]),
                std=float(model.std().mean()), lr=state["lr"], kl=kl, step_reward=ratio(s["reward"], s["samples"]),
                gain=state["gain_scale"], fall_count=s["falls"], processes=group.size)
    return line, progress_text(line, t_collect)


# the width of the progress line's episode figures, so that the columns after them line up
EPISODES_WIDTH = len("   1 episodes ended: return    0.00  length   0.0 s  falls 0.00")
# what the progress line's episode figures are, said once at the start of a run
EPISODES_NOTE = ("return, length and falls: of the episodes that ended in the iteration; \"no episode ended\": none "
                 "did (an episode lasts --episode-seconds unless the robot falls)")


def progress_text(line, t_collect):
    """The progress line of an iteration; figures of no sample (no episode ended, none moving or standing) are
    said so, not shown as numbers."""
    def fig(key, form, unit=""):
        value = line[key]
        return f"{value:{form}}{unit}" if math.isfinite(value) else "-"

    ended = int(line["ended"])
    episodes = (f"{ended:4d} episodes ended: return {fig('ret', '7.2f')}  length {fig('len', '5.1f', ' s')}  "
                f"falls {fig('falls', '4.2f')}" if ended else "no episode ended".ljust(EPISODES_WIDTH))
    return (f"it {line['it']:5d}  samples {line['samples']:10d}  {line['sps']:6.0f}/s "
            f"(collect {t_collect:4.1f} s)  {episodes}  v_err {fig('v_err', '.3f', ' m/s')}  "
            f"w_err {fig('w_err', '.3f', ' rad/s')}  stand drift {fig('drift', '.3f', ' m/s')}  "
            f"S {line['gain']:.3f}  std {line['std']:.3f}  lr {line['lr']:.1e}  kl {line['kl']:.4f}")


def advance_curriculum(state, line, episode_steps, args):
    """The smoothed fall rate and the next gain multiplier after an iteration."""
    # falls per episode length of robot time: measured in every iteration, unlike the fall fraction of the
    # episodes that happened to end in it
    rate = line["fall_count"] * episode_steps / (args.envs * args.steps)
    old = state["falls_smoothed"]
    state["falls_smoothed"] = rate if not np.isfinite(old) else 0.9 * old + 0.1 * rate
    state["gain_scale"] = next_gain_scale(state["gain_scale"], state["falls_smoothed"], args)


def write_checkpoint(files, model, optimiser, state, args):
    save(files.path, model, optimiser, state)
    if args.plot:
        files.plot(state["history"])
    # a snapshot at the first save in each block of --snapshot-every iterations
    block = state["iteration"] // args.snapshot_every if args.snapshot_every else 0
    if block > files.snapshot_block:
        files.snapshot(state["iteration"])
        files.snapshot_block = block


def main(argv=None):
    args = parse_args(argv)
    torch.set_num_threads(args.torch_threads)
    group = Group()
    lead = group.rank == 0
    model, optimiser, state, source = load(args)
    files = None
    if lead:
        print(f"run {args.checkpoint.parent}: " +
              (f"from {source}: iteration {state['iteration']}, {state['samples']} samples" if source
               else f"new weights, seed {args.seed}"), flush=True)
        files = run_folder.RunFiles(args.checkpoint, state["run_first_iteration"], state["history"], args.tensorboard)
        files.snapshot_block = state["iteration"] // args.snapshot_every if args.snapshot_every else 0
        files.note_start(args.argv, {k: v for k, v in vars(args).items() if k != "argv"},
                         str(source) if source else None)
        if files.board_note:
            print(files.board_note, flush=True)
        print(EPISODES_NOTE, flush=True)
        if group.size > 1:
            print(f"{group.size} processes, {args.envs // group.size} environments each", flush=True)
    runner = Runner(args, group, state["iteration"])
    runner.start(state["gain_scale"])
    start = time.time()
    last_save = state["iteration"]

    # Ctrl-C or a termination signal ends the run after the iteration under way, which is saved
    stop = []
    signal.signal(signal.SIGINT, lambda signum, _frame: stop.append(signum))
    signal.signal(signal.SIGTERM, lambda signum, _frame: stop.append(signum))

    while True:
        ending = bool(stop) or (args.iterations and state["iteration"] >= args.iterations) or \
            (args.minutes and time.time() - start > 60 * args.minutes)
        # every process stops after the same iteration
        if group.sum(torch.tensor([1.0 if ending else 0.0])).item() > 0:
            break
        t0 = time.time()
        buf = rollout(model, runner, args.steps, args.gamma)
        t_collect = time.time() - t0
        adv, ret = advantages(buf, args.gamma, args.lam)
        kl = update(model, optimiser, buf, adv, ret, runner, group, args, state)
        state["iteration"] += 1
        state["samples"] += args.envs * args.steps
        dt = time.time() - t0
        state["seconds"] += dt
        line, text = progress(group, buf, state, model, kl, dt, t_collect)
        advance_curriculum(state, line, runner.envs.episode_steps, args)
        runner.envs.set_gain_scale(state["gain_scale"])
        state["history"].append(line)
        if lead:
            print(text, flush=True)
            files.add(line)
            if state["iteration"] - last_save >= args.save_every:
                write_checkpoint(files, model, optimiser, state, args)
        if state["iteration"] - last_save >= args.save_every:
            last_save = state["iteration"]
    if lead:
        write_checkpoint(files, model, optimiser, state, args)
        files.close()
        print(f"saved {args.checkpoint}: iteration {state['iteration']}, {state['samples']} samples", flush=True)
    runner.envs.close()
    group.close()


if __name__ == "__main__":
    main()
