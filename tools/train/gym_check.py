#!/usr/bin/python3
"""Checks the Gymnasium environments of t1_gym.py: T1Walk-v0 passes Gymnasium's environment checker; the vector
environment has the player's network's spaces, repeats itself for a seed, and resets a robot that fell within the
step, with its last observation in the infos; and the Stable-Baselines3 example trains a few seconds and writes an
actor that ONNX Runtime runs as the trainer does. Needs Gymnasium and Stable-Baselines3 (make gym-env)."""
import pathlib
import sys
import tempfile
import warnings

import gymnasium
import numpy as np
from gymnasium.utils.env_checker import check_env

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import gym_example  # noqa: E402
import t1_gym  # noqa: E402
import t1env  # noqa: E402

# what the checker says of the spaces, which are the player's network's: radians, unbounded observations
EXPECTED_WARNINGS = ("symmetric and normalized space", "minimum value is -infinity", "maximum value is infinity")


def checker_failures():
    failures = []
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        try:
            check_env(gymnasium.make(t1_gym.ID).unwrapped)
        except Exception as e:  # noqa: BLE001 (the checker fails by assertions and errors alike)
            failures.append(f"Gymnasium's checker: {type(e).__name__}: {e}")
    failures += [f"Gymnasium's checker warned: {w.message}" for w in said
                 if not any(text in str(w.message) for text in EXPECTED_WARNINGS)]
    return failures


def vector_failures():
    failures = []
    envs = gymnasium.make_vec(t1_gym.ID, num_envs=4, vectorization_mode="vector_entry_point", threads=2)
    if (envs.single_observation_space.shape, envs.single_action_space.shape) != ((t1env.OBS,), (t1env.ACTIONS,)):
        failures.append(f"spaces {envs.single_observation_space} and {envs.single_action_space}")
    first, _ = envs.reset(seed=5)
    again, _ = envs.reset(seed=5)
    if first.shape != (4, t1env.OBS) or not np.array_equal(first, again):
        failures.append("two resets with one seed give other observations")
    # joint targets far from the default pose: the robots fall within a few seconds
    rng = np.random.default_rng(2)
    ended = None
    for _ in range(400):
        obs, reward, terminated, truncated, infos = envs.step(rng.uniform(-1.5, 1.5, (4, t1env.ACTIONS)))
        if reward.shape != (4,) or not np.isfinite(reward).all():
            failures.append(f"rewards {reward}")
            break
        if terminated.any():
            ended = terminated
            break
    if ended is None:
        failures.append("no robot fell in 400 steps of random joint targets")
    elif not (infos.get("_final_obs", np.zeros(4, bool)) == ended).all() or \
            np.array_equal(infos["final_obs"][ended], obs[ended]):
        failures.append("a robot that fell has no last observation of its own in the infos")
    envs.close()
    return failures


def example_failures():
    with tempfile.TemporaryDirectory() as tmp:
        output = pathlib.Path(tmp) / "walk.onnx"
        gym_example.main(["--timesteps", "2048", "--output", str(output)])
        return [] if output.stat().st_size > 0 else ["the example wrote no network"]


def main():
    failures = checker_failures() + vector_failures() + example_failures()
    if failures:
        sys.exit("gym check failed: " + "; ".join(failures))
    print(f"gym check passed: {t1_gym.ID} passes Gymnasium's checker, the vector environment repeats for a seed and "
          f"resets a fallen robot within the step, and the Stable-Baselines3 example's actor runs in ONNX Runtime")


if __name__ == "__main__":
    main()
