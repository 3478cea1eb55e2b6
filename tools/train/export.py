#!/usr/bin/python3
"""Exports the walking network of a training checkpoint to ONNX (input "obs" [1, observation size] float,
output "continuous_actions" [1, joints] float), with the observation normaliser folded into the first layer, and checks
that the written file gives the trainer's outputs on observations recorded in the physics world and on
random ones.

usage: export.py [--run NAME | --checkpoint FILE] [--output FILE]

The checkpoint is the run's (runs/NAME/walk.pt) or the one given, by default the shipped one; the output is
by default beside a run's checkpoint (walk.onnx), and $BUILD/walk.onnx for the shipped checkpoint.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
import torch

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import onnx_mlp  # noqa: E402
import policy  # noqa: E402
import run_folder  # noqa: E402
from t1env import Envs  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
TOLERANCE = 1e-4  # [rad] largest difference allowed between trainer and file


def folded_layers(model):
    """The actor's layers as (W [fan_in, fan_out], b) with (x - mean) / scale folded into the first."""
    linears = [m for m in model.actor if isinstance(m, torch.nn.Linear)]
    mean = model.obs_norm.mean.double().numpy()
    scale = model.obs_norm.scale().double().numpy()
    layers = []
    for k, linear in enumerate(linears):
        w = linear.weight.detach().double().numpy()  # [out, in]
        b = linear.bias.detach().double().numpy()
        if k == 0:
            # W ((x - mean) / scale) + b = (W / scale) x + (b - W (mean / scale))
            b = b - w @ (mean / scale)
            w = w / scale[None, :]
        layers.append((w.T.astype(np.float32), b.astype(np.float32)))
    return layers


def sample_observations(model, count=256, seed=5):
    """Observations of robots walking under the trainer's own policy, plus random ones."""
    envs = Envs(32, 4, seed)
    obs, _ = envs.reset()
    rows = []
    with torch.no_grad():
        for _ in range(count // 32 // 2):
            rows.append(obs)
            obs, _, _, _, _ = envs.step(model.mean_action(torch.from_numpy(obs)).numpy())
    envs.close()
    recorded = np.concatenate(rows)
    rng = np.random.default_rng(seed)
    random = (recorded.mean(0) + recorded.std(0) * rng.standard_normal(recorded.shape)).astype(np.float32)
    return np.concatenate([recorded, random])


def onnx_runtime_outputs(network, obs):
    """The network's outputs as ONNX Runtime gives them in the player (build/tools/train/walk_network_check)."""
    check = ROOT / os.environ.get("BUILD", "build") / "tools/train/walk_network_check"
    with tempfile.TemporaryDirectory() as tmp:
        obs_file, out_file = pathlib.Path(tmp) / "obs.bin", pathlib.Path(tmp) / "out.bin"
        np.ascontiguousarray(obs, np.float32).tofile(obs_file)
        subprocess.run([str(check), str(network), str(obs_file), str(out_file)], check=True)
        return np.fromfile(out_file, np.float32).reshape(len(obs), policy.ACTIONS)


def default_output(checkpoint):
    """walk.onnx beside a run's checkpoint; for the shipped checkpoint, in the build folder."""
    if run_folder.is_shipped(checkpoint):
        return ROOT / os.environ.get("BUILD", "build") / "walk.onnx"
    return checkpoint.with_suffix(".onnx")


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    which = p.add_mutually_exclusive_group()
    which.add_argument("--run", help="the checkpoint of this run: runs/NAME/ of the source tree, or a folder")
    which.add_argument("--checkpoint", type=pathlib.Path, help="the checkpoint (default: the shipped one)")
    p.add_argument("--output", type=pathlib.Path, help="the ONNX file to write (default: beside a run's checkpoint)")
    args = p.parse_args(argv)
    args.checkpoint = args.checkpoint or (run_folder.checkpoint_of(args.run) if args.run else run_folder.SHIPPED)
    args.output = args.output or default_output(args.checkpoint)
    saved = policy.read_checkpoint(args.checkpoint, "export.py")
    model = policy.ActorCritic(0.05)
    policy.load_model(model, saved, args.checkpoint, "export.py")
    model.eval()
    state = saved["state"]
    layers = folded_layers(model)
    if not all(np.isfinite(w).all() and np.isfinite(b).all() for w, b in layers):
        sys.exit(f"export.py: --checkpoint {args.checkpoint}: the network's weights are not all finite; "
                 f"{args.output} not written")
    args.output.parent.mkdir(parents=True, exist_ok=True)
    doc = (f"walking network trained by tools/train/train.py: iteration {state['iteration']}, "
           f"{state['samples']} samples; observation normaliser folded into layer0")
    # the file is written beside the output and takes its place only once it passes the check
    fd, name = tempfile.mkstemp(prefix=args.output.name + ".", dir=args.output.parent)
    os.close(fd)
    written = pathlib.Path(name)
    try:
        onnx_mlp.write(written, layers, "walk_policy", doc)
        obs = sample_observations(model)
        with torch.no_grad():
            expected = model.mean_action(torch.from_numpy(obs)).numpy()
        worst = float(np.abs(onnx_runtime_outputs(written, obs) - expected).max())
        worst_numpy = float(np.abs(onnx_mlp.Network(written)(obs) - expected).max())
        if not max(worst, worst_numpy) < TOLERANCE:
            sys.exit(f"export check failed: the file differs from the trainer by {max(worst, worst_numpy):.2e} rad "
                     f"(limit {TOLERANCE}); {args.output} not written")
        os.chmod(written, 0o644)
        os.replace(written, args.output)
    finally:
        written.unlink(missing_ok=True)
    print(f"wrote {args.output} (iteration {state['iteration']}, {state['samples']} samples); "
          f"largest difference from the trainer on {len(obs)} observations: {worst:.2e} rad in ONNX Runtime, "
          f"{worst_numpy:.2e} rad in the evaluator of tools/train/onnx_mlp.py")

if __name__ == "__main__":
    main()
