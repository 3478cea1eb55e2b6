"""The C interface of the training environments' library (libt1_train_env.so) and what it says: the sizes,
names, control period, body heights and defaults as the library defines them. ctypes only, no other
dependency, so that a tool that reads records only (record_analysis.py) needs no more."""
import ctypes
import os
import pathlib

_F = ctypes.POINTER(ctypes.c_float)
_U8 = ctypes.POINTER(ctypes.c_uint8)


def library_path():
    """The shared library: $T1ENV_LIB, else build/tools/train/ of the source tree."""
    if "T1ENV_LIB" in os.environ:
        return pathlib.Path(os.environ["T1ENV_LIB"])
    root = pathlib.Path(__file__).resolve().parents[2]
    return root / os.environ.get("BUILD", "build") / "tools/train/libt1_train_env.so"


def _load():
    try:
        lib = ctypes.CDLL(str(library_path()))
    except OSError as e:
        raise SystemExit(f"the training environments' library cannot be loaded ({e}): build it first "
                         f"(make train-env, or make build)") from None
    lib.t1env_last_error.restype = ctypes.c_char_p
    lib.t1env_sizes.argtypes = [ctypes.POINTER(ctypes.c_int)] * 4
    lib.t1env_info_names.restype = ctypes.c_char_p
    lib.t1env_command_kinds.restype = ctypes.c_char_p
    lib.t1env_start_kinds.restype = ctypes.c_char_p
    lib.t1env_latencies.restype = ctypes.c_char_p
    lib.t1env_crowd_sizes.restype = ctypes.c_char_p
    lib.t1env_set_crowds.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double), ctypes.c_double,
                                     ctypes.c_double]
    lib.t1env_set_lying_get_up.argtypes = [ctypes.c_void_p] + [ctypes.c_char_p] * 3 + [ctypes.c_double] * 2
    lib.t1env_mirror.argtypes = [ctypes.POINTER(ctypes.c_int), _F, ctypes.POINTER(ctypes.c_int), _F]
    lib.t1env_control_period.restype = ctypes.c_double
    lib.t1env_body_heights.restype = ctypes.c_char_p
    lib.t1env_stood_time.restype = ctypes.c_double
    lib.t1env_fall_rule.argtypes = [ctypes.POINTER(ctypes.c_double)] * 2 + [ctypes.c_int, _U8,
                                                                            ctypes.POINTER(ctypes.c_double)]
    lib.t1env_defaults.restype = ctypes.c_char_p
    lib.t1env_defaults.argtypes = [ctypes.c_int]
    lib.t1env_create.restype = ctypes.c_void_p
    lib.t1env_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_uint64, ctypes.c_int]
    lib.t1env_set_command_mix.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
    lib.t1env_set_latency_mix.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
    lib.t1env_set_start_mix.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double), ctypes.c_double]
    lib.t1env_destroy.argtypes = [ctypes.c_void_p]
    lib.t1env_configure.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_double, ctypes.c_double,
                                    ctypes.c_double, ctypes.c_double, ctypes.c_double, ctypes.c_int]
    lib.t1env_set_gain_scale.argtypes = [ctypes.c_void_p, ctypes.c_double]
    lib.t1env_set_shoves.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_double]
    lib.t1env_set_bumpers.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_double, ctypes.c_double]
    lib.t1env_set_get_up_states.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double), ctypes.c_int]
    lib.t1env_set_command_ranges.argtypes = [ctypes.c_void_p] + [ctypes.c_double] * 4
    lib.t1env_set_commands.argtypes = [ctypes.c_void_p, _F]
    lib.t1env_reset.argtypes = [ctypes.c_void_p, _F, _F]
    lib.t1env_observe.argtypes = [ctypes.c_void_p, _F, _F]
    lib.t1env_step.argtypes = [ctypes.c_void_p, _F, _F, _F, _F, _F, _F, _U8, _U8]
    return lib


# the sizes, names and control period as the environment library defines them
LIB = _load()
_sizes = [ctypes.c_int() for _ in range(4)]
LIB.t1env_sizes(*[ctypes.byref(s) for s in _sizes])
OBS, PRIVILEGED, INFO_SIZE, ACTIONS = [s.value for s in _sizes]
INFO = {name: k for k, name in enumerate(LIB.t1env_info_names().decode().split(","))}
COMMAND_KINDS = LIB.t1env_command_kinds().decode().split(",")
START_KINDS = LIB.t1env_start_kinds().decode().split(",")
LATENCIES = LIB.t1env_latencies().decode().split(",")  # control periods, as names
CROWD_SIZES = LIB.t1env_crowd_sizes().decode().split(",")  # trained robots per world, as names
DT = LIB.t1env_control_period()  # [s]
STATE_SIZE = LIB.t1env_state_size()  # numbers of one robot state (set_get_up_states)
# the torso heights that tell lying from standing, by name (represetations/t1_body.hpp) [m]
BODY = {name: float(value) for name, value in (pair.split("=") for pair in LIB.t1env_body_heights().decode().split(","))}
STOOD_TIME = LIB.t1env_stood_time()  # [s] above STOOD_HEIGHT for a robot to have stood again


def fall_rule(times, heights):
    """The fall rule of the match summary (t1::FallRule) over one robot's frames at times [s] with torso heights
    [m]: per frame, whether the robot is down after it, and since when [s] its torso has been above STOOD_HEIGHT
    (None when it is not)."""
    n = len(times)
    down, tall = (ctypes.c_uint8 * n)(), (ctypes.c_double * n)()
    if LIB.t1env_fall_rule((ctypes.c_double * n)(*times), (ctypes.c_double * n)(*heights), n, down, tall) != 0:
        raise ValueError(LIB.t1env_last_error().decode())
    return [bool(d) for d in down], [None if t != t else t for t in tall]


def _defaults(training):
    """name -> list of numbers, as t1env_defaults gives them."""
    text = LIB.t1env_defaults(training).decode()
    return {name: [float(v) for v in values.split()] for name, values in (p.split("=") for p in text.split(","))}


# the environments' defaults (an environment as it is built: no pushes, no latency) and a training run's (train.py's
# defaults: pushes and the latencies of the real server's default loop), by TrainEnvConfig's names; mixes by kind
DEFAULTS = _defaults(0)
TRAINING = _defaults(1)
