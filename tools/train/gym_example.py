#!/usr/bin/python3
"""Trains the walking task of t1_gym.py ("T1Walk-v0") with Stable-Baselines3's PPO for a few seconds and exports
the actor in the player's ONNX contract (input "obs" [1, 85], output "continuous_actions" [1, 23], as
export.py writes the network of train.py), checked against the trainer in ONNX Runtime as the player opens it.
An example of plugging the environments into a library's trainer: a walking network takes train.py's hours.

usage: gym_example.py [--timesteps N] [--envs N] [--seed S] [--output FILE]
(with Gymnasium and Stable-Baselines3 on the path: make gym-example, or PYTHONPATH=build/python-gym)
"""
import argparse
import pathlib
import sys
import time

import numpy as np
import torch
import gymnasium
from stable_baselines3 import PPO
from stable_baselines3.common.monitor import Monitor
from stable_baselines3.common.vec_env import DummyVecEnv

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import export  # noqa: E402
import onnx_mlp  # noqa: E402
import t1_gym  # noqa: E402

TOLERANCE = export.TOLERANCE


def actor_layers(model):
    """The actor of an SB3 MlpPolicy with ELU between its layers as (W [fan_in, fan_out], b): the policy network's
    linear layers, then the action layer (the mean of the actions)."""
    linears = [m for m in model.policy.mlp_extractor.policy_net if isinstance(m, torch.nn.Linear)]
    linears.append(model.policy.action_net)
    return [(m.weight.detach().numpy().T.astype(np.float32), m.bias.detach().numpy().astype(np.float32))
            for m in linears]


def actor_means(model, obs):
    """The actor's mean actions for obs, as the policy computes them (not clipped to the action space)."""
    with torch.no_grad():
        features = model.policy.extract_features(torch.from_numpy(obs), model.policy.pi_features_extractor)
        return model.policy.action_net(model.policy.mlp_extractor.forward_actor(features)).numpy()


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--timesteps", type=int, default=4096, help="samples to train on")
    p.add_argument("--envs", type=int, default=8, help="T1Walk-v0 environments of SB3's DummyVecEnv")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--output", type=pathlib.Path, default=pathlib.Path("walk_sb3.onnx"))
    args = p.parse_args(argv)
    torch.manual_seed(args.seed)
    envs = DummyVecEnv([lambda: Monitor(gymnasium.make(t1_gym.ID))] * args.envs)
    # the player's network shape: 85 -> 256 -> 128 -> 23, ELU; small steps, little noise, as train.py starts
    model = PPO("MlpPolicy", envs, n_steps=64, batch_size=128, n_epochs=2, learning_rate=3e-4, seed=args.seed,
                policy_kwargs=dict(net_arch=dict(pi=[256, 128], vf=[256, 128]), activation_fn=torch.nn.ELU,
                                   log_std_init=float(np.log(0.05))), verbose=0)
    start = time.time()
    model.learn(total_timesteps=args.timesteps)
    seconds = time.time() - start
    obs = np.concatenate([envs.reset() for _ in range(4)]).astype(np.float32)
    envs.close()
    layers = actor_layers(model)
    args.output.parent.mkdir(parents=True, exist_ok=True)
    onnx_mlp.write(args.output, layers, "walk_policy", f"PPO of Stable-Baselines3 on {t1_gym.ID}, "
                   f"{model.num_timesteps} samples", producer="tools/train/gym_example.py")
    expected = actor_means(model, obs)
    worst = float(np.abs(export.onnx_runtime_outputs(args.output, obs) - expected).max())
    if not worst < TOLERANCE:
        sys.exit(f"gym_example.py: {args.output} differs from the trainer's actor by {worst:.2e} rad "
                 f"(limit {TOLERANCE})")
    print(f"trained PPO of Stable-Baselines3 on {t1_gym.ID} for {model.num_timesteps} samples in {seconds:.1f} s; "
          f"wrote {args.output}, {worst:.1e} rad from the trainer's actor in ONNX Runtime")
    return args.output


if __name__ == "__main__":
    main()
