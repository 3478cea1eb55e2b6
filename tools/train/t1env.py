"""Batched training environments of the walking network, over the C interface of libt1_train_env.so (t1lib.py).

Each environment is the physics world of the stand-in server with one robot, stepped once per 0.02 s control
period; its observation is built by the walking policy's own code, so a network trained here sees in the
player what it saw in training.
"""
import ctypes
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from t1lib import (ACTIONS, BODY, COMMAND_KINDS, CROWD_SIZES, DEFAULTS, DT, INFO, INFO_SIZE, LATENCIES,  # noqa: E402,F401
                   LIB, OBS, PRIVILEGED, START_KINDS, STATE_SIZE, TRAINING, _F, _U8)


# the player's keyframe files of the get-up, by which the lying robots of the crowds get up (set_lying_get_up)
SKILL_FILES = pathlib.Path(__file__).resolve().parents[2] / "skills/keyframe"
GET_UP_FILES = tuple(SKILL_FILES / name for name in ("poses/neutral/neutral.yaml", "get_up/get_up_front.yaml",
                                                     "get_up/get_up_back.yaml"))


def _ptr(array, kind=_F):
    return array.ctypes.data_as(kind)


# the left-right mirror of an observation and of an action: mirrored[..., k] = SIGN[k] * x[..., INDEX[k]]
MIRROR_OBS_INDEX, MIRROR_ACTION_INDEX = np.zeros(OBS, np.int32), np.zeros(ACTIONS, np.int32)
MIRROR_OBS_SIGN, MIRROR_ACTION_SIGN = np.zeros(OBS, np.float32), np.zeros(ACTIONS, np.float32)
LIB.t1env_mirror(MIRROR_OBS_INDEX.ctypes.data_as(ctypes.POINTER(ctypes.c_int)), _ptr(MIRROR_OBS_SIGN),
                 MIRROR_ACTION_INDEX.ctypes.data_as(ctypes.POINTER(ctypes.c_int)), _ptr(MIRROR_ACTION_SIGN))


def mix(values, kinds):
    """A mix of t1env_defaults as a dict by kind."""
    return dict(zip(kinds, values))


def mix_text(weights):
    """A mix as train.py's options write it: KIND=W,..."""
    return ",".join(f"{kind}={w:g}" for kind, w in weights.items())


# a training run's defaults by train.py's option names (with _ for -): what training_envs takes
RUN_DEFAULTS = dict(episode_seconds=round(TRAINING["episode_steps"][0] * DT, 9),
                    push_interval=TRAINING["push_interval"][0], push_speed=TRAINING["push_speed"][0],
                    shove_force=TRAINING["shove_force"][0], shove_seconds=TRAINING["shove_seconds"][0],
                    bumpers=0.0, bump_speed=TRAINING["bump_speed"], command_mix=mix(TRAINING["command_mix"], COMMAND_KINDS),
                    start_mix=mix(TRAINING["start_mix"], START_KINDS), latency_mix=mix(TRAINING["latency_mix"], LATENCIES),
                    get_up_noise=TRAINING["get_up_noise"][0], get_up_states=None,
                    command_ranges=TRAINING["command_ranges"], gain_scale=TRAINING["gain_scale"][0],
                    crowd_mix=mix(TRAINING["crowd_mix"], CROWD_SIZES), together=TRAINING["together_share"][0],
                    lying=TRAINING["lying_share"][0], lying_get_up=None)


def training_envs(count, threads, seed, first=0, **settings):
    """Envs set up as a training run's: RUN_DEFAULTS but for the settings given (by those names)."""
    unknown = set(settings) - set(RUN_DEFAULTS)
    if unknown:
        raise TypeError(f"training_envs: unknown settings {sorted(unknown)}, known: {', '.join(RUN_DEFAULTS)}")
    s = dict(RUN_DEFAULTS, **settings)
    envs = Envs(count, threads, seed, episode_steps=int(round(s["episode_seconds"] / DT)),
                push_interval=s["push_interval"], push_speed=s["push_speed"], first=first)
    envs.set_command_mix(s["command_mix"])
    envs.set_shoves(s["shove_force"], s["shove_seconds"])
    if any(w > 0 for size, w in s["crowd_mix"].items() if size != CROWD_SIZES[0]):
        envs.set_crowds(s["crowd_mix"], s["together"], s["lying"])
        if s["lying_get_up"] is not None:
            envs.set_lying_get_up(*s["lying_get_up"])
    envs.set_bumpers(s["bumpers"], *s["bump_speed"])
    if s["get_up_states"] is not None:
        envs.set_get_up_states(s["get_up_states"])
    envs.set_command_ranges(*s["command_ranges"])
    envs.set_start_mix(s["start_mix"], s["get_up_noise"])
    envs.set_latency_mix(s["latency_mix"])
    envs.set_gain_scale(s["gain_scale"])
    return envs


def _weights(weights, kinds, what):
    unknown = set(weights) - set(kinds)
    if unknown:
        raise ValueError(f"unknown {what} {sorted(unknown)}, known: {', '.join(kinds)}")
    return np.array([float(weights.get(k, 0.0)) for k in kinds], np.float64)


class Envs:
    """count environments on threads worker threads: environments first .. first + count - 1 of a batch seeded
    with seed, so that a batch split over processes steps as the whole batch in one."""

    def __init__(self, count, threads, seed, episode_steps=None, resample=None, push_interval=None,
                 push_speed=None, joint_noise=None, fixed_commands=False, first=0):
        """Settings left out (None) are the environments' defaults (DEFAULTS)."""
        episode_steps = int(DEFAULTS["episode_steps"][0] if episode_steps is None else episode_steps)
        resample = (DEFAULTS["resample_min"][0], DEFAULTS["resample_max"][0]) if resample is None else resample
        push_interval = DEFAULTS["push_interval"][0] if push_interval is None else push_interval
        push_speed = DEFAULTS["push_speed"][0] if push_speed is None else push_speed
        joint_noise = DEFAULTS["joint_noise"][0] if joint_noise is None else joint_noise
        self.lib = LIB
        self.handle = None
        self.obs_size, self.priv_size, self.info_size, self.action_size = OBS, PRIVILEGED, INFO_SIZE, ACTIONS
        self.count = count
        self.episode_steps = episode_steps
        self.handle = self.lib.t1env_create(count, threads, seed, first)
        if not self.handle:
            raise RuntimeError(self.lib.t1env_last_error().decode())
        self._check(self.lib.t1env_configure(self.handle, episode_steps, resample[0], resample[1], push_interval,
                                             push_speed, joint_noise, int(fixed_commands)))
        n = count
        self.obs = np.zeros((n, self.obs_size), np.float32)
        self.priv = np.zeros((n, self.priv_size), np.float32)
        self.info = np.zeros((n, self.info_size), np.float32)
        self.terminal_obs = np.zeros((n, self.obs_size), np.float32)
        self.terminal_priv = np.zeros((n, self.priv_size), np.float32)
        self.done = np.zeros(n, np.uint8)
        self.truncated = np.zeros(n, np.uint8)

    def _check(self, rc):
        if rc != 0:
            raise RuntimeError(self.lib.t1env_last_error().decode())

    def close(self):
        if self.handle:
            self.lib.t1env_destroy(self.handle)
            self.handle = None

    def __del__(self):
        self.close()

    def set_gain_scale(self, scale):
        """The training-only gain multiplier S of the joint law (1: the real server's law)."""
        self._check(self.lib.t1env_set_gain_scale(self.handle, float(scale)))

    def set_shoves(self, force_max, seconds=0.5):
        """With each push, a horizontal force of up to force_max [N] on the trunk in its direction for seconds, as
        another robot's body shoves it (0: none)."""
        self._check(self.lib.t1env_set_shoves(self.handle, float(force_max), float(seconds)))

    def set_bumpers(self, share, speed_min=0.3, speed_max=0.7):
        """A second robot, the bumper, in this share (0 to 1) of the environments: it stands stiff 0.8 to 2 m away
        and 0.5 to 6 s into each episode runs into the trained robot at speed_min to speed_max [m/s] (0: none).
        Before reset: the worlds are built anew."""
        self._check(self.lib.t1env_set_bumpers(self.handle, float(share), float(speed_min), float(speed_max)))

    def set_crowds(self, shares, together=TRAINING["together_share"][0], lying=TRAINING["lying_share"][0]):
        """The rows grouped into worlds of several trained robots: shares of the rows by world size (a dict by the
        names of CROWD_SIZES, sizes left out weigh 0); in a crowd, the share together of the command draws bring
        the robots together (to one point, across each other's path, shoulder to shoulder) and the share lying of
        the crowds hold a robot lying in the way. A fall ends the fallen robot's episode only. Before
        set_bumpers and reset: the worlds are built anew."""
        w = _weights(shares, CROWD_SIZES, "crowd sizes")
        self._check(self.lib.t1env_set_crowds(self.handle, w.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                                              float(together), float(lying)))

    def set_lying_get_up(self, every_min, every_max, files=GET_UP_FILES):
        """The lying robots of the crowds get up by the player's keyframe routines (files: the neutral pose, the
        get-up from the front and from the back) as the player does when fallen, each reply acting a cycle late;
        once up they stand in the routine's last pose, and they are laid down again every every_min to every_max
        seconds. After set_crowds."""
        neutral, front, back = (str(f).encode() for f in files)
        self._check(self.lib.t1env_set_lying_get_up(self.handle, neutral, front, back, float(every_min),
                                                    float(every_max)))

    def set_get_up_states(self, states):
        """The states the get-up starts draw from, one row of STATE_SIZE numbers each (as get_up_try writes
        them); none: the default pose with get_up_noise."""
        s = np.ascontiguousarray(states, np.float64).reshape(-1, STATE_SIZE)
        self._check(self.lib.t1env_set_get_up_states(self.handle, s.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                                                     len(s)))

    def set_command_mix(self, weights):
        """Weights of the command kinds drawn at each resample: a dict by the names of COMMAND_KINDS (kinds
        left out weigh 0)."""
        w = _weights(weights, COMMAND_KINDS, "command kinds")
        self._check(self.lib.t1env_set_command_mix(self.handle, w.ctypes.data_as(ctypes.POINTER(ctypes.c_double))))

    def set_start_mix(self, weights, get_up_noise=0.2):
        """Weights of the starting poses: a dict by the names of START_KINDS (kinds left out weigh 0), and the
        spread of the joints around the default pose after a get-up [rad]."""
        w = _weights(weights, START_KINDS, "starting poses")
        self._check(self.lib.t1env_set_start_mix(self.handle, w.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                                                 get_up_noise))

    def set_latency_mix(self, weights):
        """Weights of the latencies, one drawn for each episode: a dict by the names of LATENCIES (latencies left
        out weigh 0). With latency L the action answering the observation of control period k acts from period
        k + L; the joints hold their earlier targets until then."""
        w = _weights(weights, LATENCIES, "latencies")
        self._check(self.lib.t1env_set_latency_mix(self.handle, w.ctypes.data_as(ctypes.POINTER(ctypes.c_double))))

    def set_command_ranges(self, forward, backward, sideways, turn):
        """The largest speeds of the drawn commands [m/s, m/s, m/s, rad/s]."""
        self._check(self.lib.t1env_set_command_ranges(self.handle, forward, backward, sideways, turn))

    def set_commands(self, commands):
        c = np.ascontiguousarray(commands, np.float32).reshape(self.count, 3)
        self._check(self.lib.t1env_set_commands(self.handle, _ptr(c)))

    def observe(self):
        """The observations of the current states, e.g. after set_commands."""
        self._check(self.lib.t1env_observe(self.handle, _ptr(self.obs), _ptr(self.priv)))
        return self.obs.copy(), self.priv.copy()

    def reset(self):
        self._check(self.lib.t1env_reset(self.handle, _ptr(self.obs), _ptr(self.priv)))
        return self.obs.copy(), self.priv.copy()

    def step(self, actions):
        a = np.ascontiguousarray(actions, np.float32)
        self._check(self.lib.t1env_step(self.handle, _ptr(a), _ptr(self.obs), _ptr(self.priv), _ptr(self.info),
                                        _ptr(self.terminal_obs), _ptr(self.terminal_priv), _ptr(self.done, _U8),
                                        _ptr(self.truncated, _U8)))
        return (self.obs.copy(), self.priv.copy(), self.info.copy(), self.done.astype(bool),
                self.truncated.astype(bool))
