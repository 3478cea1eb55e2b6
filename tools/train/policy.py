"""The walking network and its critic, the observation normaliser, the reward, and the checkpoint format."""
import json
import pickle
import sys

import numpy as np
import torch
from torch import nn

from t1env import ACTIONS, DT, INFO, OBS, PRIVILEGED

ACTOR_LAYERS = [OBS, 256, 128, ACTIONS]
CRITIC_LAYERS = [OBS + PRIVILEGED, 256, 128, 1]


def mlp(layers, last_gain):
    modules = []
    for k, (fan_in, fan_out) in enumerate(zip(layers[:-1], layers[1:])):
        linear = nn.Linear(fan_in, fan_out)
        last = k == len(layers) - 2
        nn.init.orthogonal_(linear.weight, gain=last_gain if last else np.sqrt(2))
        nn.init.zeros_(linear.bias)
        modules.append(linear)
        if not last:
            modules.append(nn.ELU())
    return nn.Sequential(*modules)


class RunningNorm(nn.Module):
    """Running mean and variance of the inputs (parallel Welford), applied as (x - mean) / sqrt(var + eps)."""

    def __init__(self, size, eps=1e-2):
        super().__init__()
        self.register_buffer("mean", torch.zeros(size, dtype=torch.float64))
        self.register_buffer("var", torch.ones(size, dtype=torch.float64))
        self.register_buffer("count", torch.tensor(1e-4, dtype=torch.float64))
        self.eps = eps

    def update(self, x):
        x = torch.as_tensor(x, dtype=torch.float64)
        self.update_moments(x.shape[0], x.mean(0), x.var(0, unbiased=False))

    def update_moments(self, n, batch_mean, batch_var):
        """Takes in a batch of n rows by its mean and (biased) variance."""
        delta = batch_mean - self.mean
        total = self.count + n
        self.mean += delta * n / total
        self.var = (self.var * self.count + batch_var * n + delta ** 2 * self.count * n / total) / total
        self.count = total

    def scale(self):
        return torch.sqrt(self.var + self.eps)

    def forward(self, x):
        return ((x - self.mean.float()) / self.scale().float())


class ActorCritic(nn.Module):
    def __init__(self, init_std):
        super().__init__()
        self.obs_norm = RunningNorm(OBS)
        self.priv_norm = RunningNorm(PRIVILEGED)
        self.actor = mlp(ACTOR_LAYERS, 0.01)
        self.critic = mlp(CRITIC_LAYERS, 1.0)
        self.log_std = nn.Parameter(torch.full((ACTIONS,), float(np.log(init_std))))

    def mean_action(self, obs):
        return self.actor(self.obs_norm(obs))

    def value(self, obs, priv):
        return self.critic(torch.cat([self.obs_norm(obs), self.priv_norm(priv)], -1)).squeeze(-1)

    def std(self):
        return self.log_std.clamp(np.log(0.01), np.log(0.5)).exp()


def log_prob(action, mean, std):
    """Log-density of actions under independent Gaussians (mean, std), summed over the last axis."""
    return (-((action - mean) ** 2) / (2 * std ** 2) - torch.log(std) - 0.5 * np.log(2 * np.pi)).sum(-1)


# reward weights, per control period; the sum is multiplied by DT
REWARD = dict(
    lin_vel=2.0,       # exp(-|v_cmd - v|² / 0.1), forward and sideways in the heading frame (this and
                       # yaw_rate: train.py --tracking-weights)
    lin_vel_mean=0.0,  # exp(-|mean v_cmd - mean v|² / 0.01), both averaged over the last MEAN_SECONDS; 0
                       # while another robot touches (or touched within 1 s), which may hold the robot back,
                       # and within 1 s of a random push, which the robot steps with to stay up;
                       # train.py --mean-tracking sets its weight
    yaw_rate=1.0,      # exp(-(w_cmd - w)² / 0.1)
    alive=0.5,
    gait=0.6,          # per foot: in contact in its stance half, airborne in its swing half
    clearance=1.0,     # swing foot's sole up to 0.06 m above the floor
    upright=-10.0,     # 1 - up_z²  (sin² of the tilt)
    height=-40.0,      # (height - 0.65)²
    vz=-1.0,
    tilt_rate=-0.05,
    torque=-0.02,      # sum of (torque / limit)²
    action_rate=-0.5,
    joint_speed=-0.002,
    slip=-1.0,
    feet_close=-20.0,  # per metre the feet are closer sideways than 0.17 m
    posture=-0.5,      # arms, waist, hip roll and yaw away from the default pose
    stand_pose=-2.0,   # legs away from the default pose while told to stand
    feet_yaw=-0.5,
    fall=-100.0,       # once, at the fall
)


MEAN_SECONDS = 0.5  # [s] time constant of the running means of the commanded and the walked velocity


class VelocityMeans:
    """Running means of the commanded and the walked velocity (forward, sideways) of each environment over
    about MEAN_SECONDS: within a step the body sways, so the tracking of the mean is what makes a walk as
    fast as its command on average."""

    def __init__(self, n):
        self.keep = float(np.exp(-DT / MEAN_SECONDS))
        self.command = np.zeros((n, 2))
        self.walked = np.zeros((n, 2))

    def update(self, info):
        i = INFO
        self.command = self.keep * self.command + (1 - self.keep) * info[:, [i["CMD_VX"], i["CMD_VY"]]]
        self.walked = self.keep * self.walked + (1 - self.keep) * info[:, [i["VX"], i["VY"]]]

    def restart(self, done):
        """Episodes that ended start again from rest."""
        self.command[done] = 0
        self.walked[done] = 0


def reward(info, weights=REWARD, means=None):
    """Per-environment reward of one step, and its terms, from the info block [n, 34] (numpy) and the
    running velocity means brought up to this step (without them, the step's own velocities)."""
    i = INFO
    v_err = (info[:, i["CMD_VX"]] - info[:, i["VX"]]) ** 2 + (info[:, i["CMD_VY"]] - info[:, i["VY"]]) ** 2
    mean_err = v_err if means is None else ((means.command - means.walked) ** 2).sum(1)
    w_err = (info[:, i["CMD_WZ"]] - info[:, i["YAW_RATE"]]) ** 2
    swing = info[:, [i["SWING_L"], i["SWING_R"]]]
    contact = info[:, [i["CONTACT_L"], i["CONTACT_R"]]]
    foot_h = info[:, [i["FOOT_HEIGHT_L"], i["FOOT_HEIGHT_R"]]]
    standing = info[:, i["STANDING"]]
    terms = dict(
        lin_vel=np.exp(-v_err / 0.1),
        lin_vel_mean=np.exp(-mean_err / 0.01) * (1 - info[:, i["TOUCHED"]]) * (1 - info[:, i["PUSHED"]]),
        yaw_rate=np.exp(-w_err / 0.1),
        alive=np.ones(len(info)),
        gait=((contact > 0.5) != (swing > 0.5)).sum(1),
        clearance=(swing * np.clip(foot_h, 0, 0.06) / 0.06).sum(1),
        upright=1 - info[:, i["UP_Z"]] ** 2,
        height=(info[:, i["HEIGHT"]] - 0.65) ** 2,
        vz=info[:, i["VZ_SQ"]],
        tilt_rate=info[:, i["TILT_RATE_SQ"]],
        torque=info[:, i["TORQUE_SQ"]],
        action_rate=info[:, i["ACTION_RATE_SQ"]],
        joint_speed=info[:, i["JOINT_SPEED_SQ"]],
        slip=info[:, i["SLIP"]],
        feet_close=np.clip(0.17 - info[:, i["FEET_DISTANCE"]], 0, None),
        posture=info[:, i["POSTURE_SQ"]],
        stand_pose=standing * info[:, i["LEG_POSE_SQ"]],
        feet_yaw=info[:, i["FEET_YAW_SQ"]],
        fall=info[:, i["FALLEN"]],
    )
    total = sum(weights[k] * terms[k] for k in weights) * DT
    return total.astype(np.float32), terms


# A checkpoint holds tensors and one JSON text of the plain values (counters, history, optimiser settings,
# numpy's random state but its key), so that torch.load reads it without running code from it (weights_only,
# which in this torch takes no float outside a tensor).
CHECKPOINT_KEYS = ("model", "optimiser_state", "torch_rng", "numpy_rng_key", "plain")


def save_checkpoint(path, model, optimiser, state):
    """Networks, normalisers, optimiser, the run's state (counters, history) and the random states into path."""
    optimiser_dict = optimiser.state_dict()
    kind, key, pos, has_gauss, cached_gaussian = np.random.get_state()
    plain = dict(state=state, param_groups=optimiser_dict["param_groups"],
                 numpy_rng=[kind, int(pos), int(has_gauss), float(cached_gaussian)])
    torch.save(dict(model=model.state_dict(), optimiser_state=optimiser_dict["state"],
                    torch_rng=torch.get_rng_state(), numpy_rng_key=torch.from_numpy(key.astype(np.int64)),
                    plain=json.dumps(plain, separators=(",", ":"))), path)


def read_checkpoint(path, tool):
    """The checkpoint of train.py in path as dict(model, optimiser, state, torch_rng, numpy_rng), read without
    running code from it; a file that is no such checkpoint stops the tool with a message."""
    try:
        saved = torch.load(path, weights_only=True)
    except pickle.UnpicklingError as e:
        reason = str(e).rpartition("WeightsUnpickler error: ")[2]
        sys.exit(f"{tool}: --checkpoint {path}: not a checkpoint of train.py, it holds more than tensors and "
                 f"plain values ({reason})")
    except OSError as e:
        sys.exit(f"{tool}: --checkpoint {path}: {e.strerror}")
    except Exception as e:  # noqa: BLE001 (the bytes of a foreign file can fail the unpickler anywhere)
        sys.exit(f"{tool}: --checkpoint {path}: not a checkpoint of train.py ({type(e).__name__}: {e})")
    missing = [k for k in CHECKPOINT_KEYS if not isinstance(saved, dict) or k not in saved]
    if missing:
        sys.exit(f"{tool}: --checkpoint {path}: not a checkpoint of train.py (no {', '.join(missing)})")
    try:
        plain = json.loads(saved["plain"])
        kind, pos, has_gauss, cached_gaussian = plain["numpy_rng"]
        numpy_rng = (kind, saved["numpy_rng_key"].numpy().astype(np.uint32), pos, has_gauss, cached_gaussian)
        state = plain["state"]
        if not all(isinstance(state.get(k), int) for k in ("iteration", "samples")):
            raise ValueError("no counts of iterations and samples")
        optimiser = dict(state=saved["optimiser_state"], param_groups=plain["param_groups"])
    except (TypeError, ValueError, KeyError, AttributeError) as e:
        sys.exit(f"{tool}: --checkpoint {path}: not a checkpoint of train.py (its plain values: {e!r})")
    return dict(model=saved["model"], optimiser=optimiser, state=state, torch_rng=saved["torch_rng"],
                numpy_rng=numpy_rng)


def load_model(model, saved, path, tool):
    """The checkpoint's networks and normalisers into model; ones of another shape stop the tool."""
    try:
        model.load_state_dict(saved["model"])
    except (RuntimeError, TypeError, AttributeError) as e:
        sys.exit(f"{tool}: --checkpoint {path}: its networks do not fit: {str(e).splitlines()[0]}")
