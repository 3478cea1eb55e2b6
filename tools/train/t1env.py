"""Batched training environments of the walking network, over the C interface of libt1_train_env.so.

Each environment is the physics world of the stand-in server with one robot, stepped once per 0.02 s control
period; its observation is built by the walking policy's own code, so a network trained here sees in the
player what it saw in training.
"""
import ctypes
import os
import pathlib

import numpy as np

# indices of the info values (tools/train/train_env.hpp, namespace TrainInfo)
INFO = dict(VX=0, VY=1, YAW_RATE=2, HEIGHT=3, UP_Z=4, TORQUE_SQ=5, ACTION_RATE_SQ=6, JOINT_SPEED_SQ=7,
            CONTACT_L=8, CONTACT_R=9, FOOT_HEIGHT_L=10, FOOT_HEIGHT_R=11, SLIP=12, FEET_DISTANCE=13,
            FALLEN=14, TIMEOUT=15, SWING_L=16, SWING_R=17, STANDING=18, POSTURE_SQ=19, TILT_RATE_SQ=20,
            VZ_SQ=21, CMD_VX=22, CMD_VY=23, CMD_WZ=24, POS_X=25, POS_Y=26, YAW=27, LEG_POSE_SQ=28,
            FEET_YAW_SQ=29, PHYSICS_FAILED=30, EPISODE_STEP=31)

_F = ctypes.POINTER(ctypes.c_float)
_U8 = ctypes.POINTER(ctypes.c_uint8)


def library_path():
    """The shared library: $T1ENV_LIB, else build/tools/train/ of the source tree."""
    if "T1ENV_LIB" in os.environ:
        return pathlib.Path(os.environ["T1ENV_LIB"])
    root = pathlib.Path(__file__).resolve().parents[2]
    return root / os.environ.get("BUILD", "build") / "tools/train/libt1_train_env.so"


def _load():
    lib = ctypes.CDLL(str(library_path()))
    lib.t1env_last_error.restype = ctypes.c_char_p
    lib.t1env_sizes.argtypes = [ctypes.POINTER(ctypes.c_int)] * 4
    lib.t1env_create.restype = ctypes.c_void_p
    lib.t1env_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_uint64]
    lib.t1env_destroy.argtypes = [ctypes.c_void_p]
    lib.t1env_configure.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_double, ctypes.c_double,
                                    ctypes.c_double, ctypes.c_double, ctypes.c_double, ctypes.c_int]
    lib.t1env_set_gain_scale.argtypes = [ctypes.c_void_p, ctypes.c_double]
    lib.t1env_set_commands.argtypes = [ctypes.c_void_p, _F]
    lib.t1env_reset.argtypes = [ctypes.c_void_p, _F, _F]
    lib.t1env_observe.argtypes = [ctypes.c_void_p, _F, _F]
    lib.t1env_step.argtypes = [ctypes.c_void_p, _F, _F, _F, _F, _F, _F, _U8, _U8]
    return lib


def _ptr(array, kind=_F):
    return array.ctypes.data_as(kind)


class Envs:
    def __init__(self, count, threads, seed, episode_steps=750, resample=(4.0, 8.0), push_interval=0.0,
                 push_speed=0.0, joint_noise=0.05, fixed_commands=False):
        self.lib = _load()
        sizes = [ctypes.c_int() for _ in range(4)]
        self.lib.t1env_sizes(*[ctypes.byref(s) for s in sizes])
        self.obs_size, self.priv_size, self.info_size, self.action_size = [s.value for s in sizes]
        self.count = count
        self.episode_steps = episode_steps
        self.handle = self.lib.t1env_create(count, threads, seed)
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
