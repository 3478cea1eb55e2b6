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
import onnx
from onnx import TensorProto, helper, numpy_helper

SEED = 20240612
LAYERS = [85, 512, 256, 128, 23]
OPSET = 13
IR_VERSION = 7


def dense_weights(rng, fan_in, fan_out):
    # uniform in +-sqrt(6 / (fan_in + fan_out)), stored [fan_in, fan_out] for Gemm(x, W) + b
    limit = np.sqrt(6.0 / (fan_in + fan_out))
    return rng.uniform(-limit, limit, size=(fan_in, fan_out)).astype(np.float32)


def build_model():
    rng = np.random.default_rng(SEED)
    initializers = []
    nodes = []
    previous = "obs"
    last = len(LAYERS) - 2
    for k, (fan_in, fan_out) in enumerate(zip(LAYERS[:-1], LAYERS[1:])):
        if k == last:
            weights = np.zeros((fan_in, fan_out), dtype=np.float32)
        else:
            weights = dense_weights(rng, fan_in, fan_out)
        bias = np.zeros(fan_out, dtype=np.float32)
        initializers.append(numpy_helper.from_array(weights, f"layer{k}.weight"))
        initializers.append(numpy_helper.from_array(bias, f"layer{k}.bias"))
        linear = "continuous_actions" if k == last else f"layer{k}.linear"
        nodes.append(helper.make_node("Gemm", [previous, f"layer{k}.weight", f"layer{k}.bias"], [linear],
                                      name=f"layer{k}.gemm"))
        if k != last:
            nodes.append(helper.make_node("Elu", [linear], [f"layer{k}.elu"], name=f"layer{k}.elu", alpha=1.0))
            previous = f"layer{k}.elu"

    graph = helper.make_graph(
        nodes, "t12_policy",
        [helper.make_tensor_value_info("obs", TensorProto.FLOAT, [1, LAYERS[0]])],
        [helper.make_tensor_value_info("continuous_actions", TensorProto.FLOAT, [1, LAYERS[-1]])],
        initializers)
    model = helper.make_model(graph, producer_name="make_walk_policy", producer_version="1",
                              opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = IR_VERSION
    model.doc_string = ("placeholder walking policy: MLP 85-512-256-128-23, ELU; "
                        "last layer zero, so it holds the default pose")
    onnx.checker.check_model(model)
    return model


def main():
    output = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "behavior/onnx/t12_policy.onnx")
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_bytes(build_model().SerializeToString())
    print(f"wrote {output}")


if __name__ == "__main__":
    main()
