"""The walking task as Gymnasium environments over the training environments of the walking network (t1env.py):
T1WalkVectorEnv, a gymnasium.vector.VectorEnv of many robots stepped together on worker threads, and T1WalkEnv, a
gymnasium.Env of one. Registered as "T1Walk-v0" on import: gymnasium.make("T1Walk-v0") gives the single
environment, gymnasium.make_vec("T1Walk-v0", num_envs=N, vectorization_mode="vector_entry_point") the vector one.

Observation and action are the player's network's: the 85 numbers of the walking observation and the 23 joint
target offsets from the default pose [rad] (bounded here by ±ACTION_LIMIT; the player takes any). The reward is
train.py's (policy.reward); an episode ends when the robot falls (terminated) or after its length (truncated). The
settings are a training run's defaults (t1env.TRAINING) unless given, by train.py's option names:
episode_seconds, push_interval, push_speed, command_mix, start_mix, latency_mix, command_ranges, shove_force,
shove_seconds, bumpers, bump_speed, get_up_noise, mean_tracking.

The vector environment resets an ended robot within the same step, as the training environments do: the
observation returned is the new episode's first, the ended episode's last is infos["final_obs"] (rows where
infos["_final_obs"] is set).
"""
import pathlib
import sys

import gymnasium
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import policy  # noqa: E402
import t1env  # noqa: E402

ACTION_LIMIT = np.pi  # [rad] the largest target offset of the action space
ID = "T1Walk-v0"


def observation_space():
    return gymnasium.spaces.Box(-np.inf, np.inf, (t1env.OBS,), np.float32)


def action_space():
    return gymnasium.spaces.Box(-ACTION_LIMIT, ACTION_LIMIT, (t1env.ACTIONS,), np.float32)


class T1WalkVectorEnv(gymnasium.vector.VectorEnv):
    """num_envs robots, each in a physics world of its own, stepped on threads worker threads; seed draws their
    episodes (reset(seed=...) starts them anew from another)."""

    metadata = {"autoreset_mode": "same-step"}

    def __init__(self, num_envs=16, threads=2, seed=0, render_mode=None, **settings):
        self.envs, self.means = None, None
        # nothing is rendered (the replay tool shows a record of the stand-in server); render() gives None
        self.render_mode = render_mode
        self.num_envs = num_envs
        self.single_observation_space = observation_space()
        self.single_action_space = action_space()
        self.observation_space = gymnasium.vector.utils.batch_space(self.single_observation_space, num_envs)
        self.action_space = gymnasium.vector.utils.batch_space(self.single_action_space, num_envs)
        self.threads, self.seed_, self.settings = threads, seed, dict(settings)
        self.weights = dict(policy.REWARD, lin_vel_mean=self.settings.pop("mean_tracking", 0.0))

    def reset(self, *, seed=None, options=None):
        super().reset(seed=seed)
        if seed is not None or self.envs is None:
            if self.envs is not None:
                self.envs.close()
            self.seed_ = self.seed_ if seed is None else seed
            self.envs = t1env.training_envs(self.num_envs, self.threads, self.seed_, **self.settings)
        obs, _ = self.envs.reset()
        self.means = policy.VelocityMeans(self.num_envs)
        return obs, {}

    def step(self, actions):
        obs, _, info, done, truncated = self.envs.step(np.clip(actions, -ACTION_LIMIT, ACTION_LIMIT))
        self.means.update(info)
        reward, _ = policy.reward(info, self.weights, self.means)
        self.means.restart(done)
        infos = {}
        if done.any():
            infos["final_obs"] = self.envs.terminal_obs.copy()
            infos["_final_obs"] = done.copy()
        return obs, reward.astype(np.float32), done & ~truncated, truncated, infos

    def close_extras(self, **kwargs):
        if self.envs is not None:
            self.envs.close()
            self.envs = None


class T1WalkEnv(gymnasium.Env):
    """One robot: T1WalkVectorEnv of one environment; an ended episode gives its last observation, and reset()
    starts the next."""

    metadata = {"render_modes": []}

    def __init__(self, seed=0, render_mode=None, **settings):
        self.render_mode = render_mode
        self.observation_space = observation_space()
        self.action_space = action_space()
        self.vector = T1WalkVectorEnv(1, 1, seed, render_mode, **settings)

    def reset(self, *, seed=None, options=None):
        super().reset(seed=seed)
        obs, _ = self.vector.reset(seed=seed)
        return obs[0], {}

    def step(self, action):
        obs, reward, terminated, truncated, infos = self.vector.step(np.asarray(action, np.float32)[None])
        if "final_obs" in infos:
            obs = infos["final_obs"]
        return obs[0], float(reward[0]), bool(terminated[0]), bool(truncated[0]), {}

    def close(self):
        self.vector.close()


gymnasium.register(id=ID, entry_point=T1WalkEnv, vector_entry_point=T1WalkVectorEnv)
