#!/usr/bin/python3
"""Writes the placeholder walking network behavior/onnx/t12_policy.onnx.

The network has the shape of a walking policy: a multilayer perceptron
85 -> 512 -> 256 -> 128 -> 23 with ELU activations, input "obs" [1, 85] float,
output "continuous_actions" [1, 23] float. Its hidden layers hold random weights
from a fixed seed; its last layer is zero, so every output is 0 and the robot
holds the default pose. The same command always writes the same bytes.

usage: make_walk_policy.py [OUTPUT]   (default: behavior/onnx/t12_policy.onnx)
"""
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "train"))
import onnx_mlp  # noqa: E402

SEED = 20240612
LAYERS = [85, 512, 256, 128, 23]


def dense_weights(rng, fan_in, fan_out):
    # uniform in +-sqrt(6 / (fan_in + fan_out)), stored [fan_in, fan_out] for Gemm(x, W) + b
    limit = np.sqrt(6.0 / (fan_in + fan_out))
    return rng.uniform(-limit, limit, size=(fan_in, fan_out)).astype(np.float32)


def layers():
    """(weight, bias) of each layer: seeded hidden weights, a zero last layer, zero biases"""
    rng = np.random.default_rng(SEED)
    shapes = list(zip(LAYERS[:-1], LAYERS[1:]))
    out = []
    for k, (fan_in, fan_out) in enumerate(shapes):
        weights = np.zeros((fan_in, fan_out), np.float32) if k == len(shapes) - 1 else dense_weights(rng, fan_in, fan_out)
        out.append((weights, np.zeros(fan_out, np.float32)))
    return out


def main():
    output = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "behavior/onnx/t12_policy.onnx")
    output.parent.mkdir(parents=True, exist_ok=True)
    onnx_mlp.write(output, layers(), "t12_policy",
                   "placeholder walking policy: MLP 85-512-256-128-23, ELU; last layer zero, so it holds the default pose",
                   producer="make_walk_policy")
    print(f"wrote {output}")


if __name__ == "__main__":
    main()
