#!/usr/bin/python3
"""Writes the small networks the walking-policy tests load, into tests/data/.

walk_obs_<k>.onnx        continuous_actions = obs[:, k:k+23]: shows the test what the program fed in
walk_feedback.onnx       continuous_actions = obs[:, 58:81] + 0.01 * (1..23), with a free batch size
walk_bad_*.onnx          networks whose input or output does not fit the walking policy
walk_runtime_22.onnx     produces 22 values in a width worked out at run time: fails only when run
walk_blow_up.onnx        continuous_actions = 1e30 * obs[:, 58:81] + 0.01 * (1..23): finite twice, infinite on run 3
walk_nan_weight.onnx     continuous_actions = obs[:, 0:23] * w, one weight of w not a number: nan on every run
walk_long_loop.onnx      continuous_actions = obs[:, 0:23] + 1 added 2e9 times in a loop: a run of many minutes

usage: make_test_networks.py [OUTPUT_DIR]   (default: tests/data)
"""
import pathlib
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13
IR_VERSION = 7
OBS = 85
ACTIONS = 23


def int_constant(name, values):
    return numpy_helper.from_array(np.array(values, dtype=np.int64), name)


def slice_nodes(source, first, count, output, prefix):
    # output = source[:, first:first+count]
    initializers = [int_constant(f"{prefix}.starts", [first]), int_constant(f"{prefix}.ends", [first + count]),
                    int_constant(f"{prefix}.axes", [1])]
    node = helper.make_node("Slice", [source, f"{prefix}.starts", f"{prefix}.ends", f"{prefix}.axes"], [output],
                            name=prefix)
    return [node], initializers


def model_of(nodes, initializers, inputs, outputs, name):
    graph = helper.make_graph(nodes, name, inputs, outputs, initializers)
    model = helper.make_model(graph, producer_name="make_test_networks", producer_version="1",
                              opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model)
    return model


def tensor(name, shape, element=TensorProto.FLOAT):
    return helper.make_tensor_value_info(name, element, shape)


def slice_model(name, first, input_name="obs", input_shape=(1, OBS), output_name="continuous_actions",
                count=ACTIONS, output_shape=None):
    nodes, initializers = slice_nodes(input_name, first, count, output_name, "slice")
    return model_of(nodes, initializers, [tensor(input_name, list(input_shape))],
                    [tensor(output_name, list(output_shape or (1, count)))], name)


def feedback_model():
    # continuous_actions = obs[:, 58:81] + 0.01 * (i + 1): the previous output comes back plus the offsets
    nodes, initializers = slice_nodes("obs", 58, ACTIONS, "previous", "slice")
    offsets = (0.01 * np.arange(1, ACTIONS + 1)).astype(np.float32).reshape(1, ACTIONS)
    initializers.append(numpy_helper.from_array(offsets, "offsets"))
    nodes.append(helper.make_node("Add", ["previous", "offsets"], ["continuous_actions"], name="add"))
    return model_of(nodes, initializers, [tensor("obs", ["batch", OBS])],
                    [tensor("continuous_actions", ["batch", ACTIONS])], "walk_feedback")


def blow_up_model():
    # continuous_actions = 1e30 * obs[:, 58:81] + 0.01 * (i + 1): 0.01.., then 1e28.., then beyond a float
    nodes, initializers = slice_nodes("obs", 58, ACTIONS, "previous", "slice")
    offsets = (0.01 * np.arange(1, ACTIONS + 1)).astype(np.float32).reshape(1, ACTIONS)
    initializers.append(numpy_helper.from_array(np.array([1e30], dtype=np.float32), "gain"))
    initializers.append(numpy_helper.from_array(offsets, "offsets"))
    nodes.append(helper.make_node("Mul", ["previous", "gain"], ["grown"], name="grow"))
    nodes.append(helper.make_node("Add", ["grown", "offsets"], ["continuous_actions"], name="add"))
    return model_of(nodes, initializers, [tensor("obs", [1, OBS])], [tensor("continuous_actions", [1, ACTIONS])],
                    "walk_blow_up")


def nan_weight_model():
    # continuous_actions = obs[:, 0:23] * w, with w = 1 but w[4] not a number
    nodes, initializers = slice_nodes("obs", 0, ACTIONS, "head", "slice")
    weights = np.ones((1, ACTIONS), dtype=np.float32)
    weights[0, 4] = np.nan
    initializers.append(numpy_helper.from_array(weights, "weights"))
    nodes.append(helper.make_node("Mul", ["head", "weights"], ["continuous_actions"], name="weigh"))
    return model_of(nodes, initializers, [tensor("obs", [1, OBS])], [tensor("continuous_actions", [1, ACTIONS])],
                    "walk_nan_weight")


def long_loop_model():
    # continuous_actions = obs[:, 0:23] + 2e9, one addition per turn of a loop of 2e9 turns
    nodes, initializers = slice_nodes("obs", 0, ACTIONS, "head", "slice")
    initializers.append(int_constant("turns", 2_000_000_000))
    initializers.append(numpy_helper.from_array(np.array(True), "go_on"))
    body = helper.make_graph(
        [helper.make_node("Identity", ["cond_in"], ["cond_out"], name="again"),
         helper.make_node("Add", ["sum_in", "one"], ["sum_out"], name="add")],
        "turn",
        [tensor("turn", [], TensorProto.INT64), tensor("cond_in", [], TensorProto.BOOL),
         tensor("sum_in", [1, ACTIONS])],
        [tensor("cond_out", [], TensorProto.BOOL), tensor("sum_out", [1, ACTIONS])],
        [numpy_helper.from_array(np.array([1.0], dtype=np.float32), "one")])
    nodes.append(helper.make_node("Loop", ["turns", "go_on", "head"], ["continuous_actions"], name="loop", body=body))
    return model_of(nodes, initializers, [tensor("obs", [1, OBS])], [tensor("continuous_actions", [1, ACTIONS])],
                    "walk_long_loop")


def double_input_model():
    nodes, initializers = slice_nodes("as_float", 0, ACTIONS, "continuous_actions", "slice")
    nodes.insert(0, helper.make_node("Cast", ["obs"], ["as_float"], name="cast", to=TensorProto.FLOAT))
    return model_of(nodes, initializers, [tensor("obs", [1, OBS], TensorProto.DOUBLE)],
                    [tensor("continuous_actions", [1, ACTIONS])], "walk_bad_input_type")


def extra_input_model():
    nodes, initializers = slice_nodes("obs", 0, ACTIONS, "head", "slice")
    nodes.append(helper.make_node("Add", ["head", "bias"], ["continuous_actions"], name="add"))
    return model_of(nodes, initializers, [tensor("obs", [1, OBS]), tensor("bias", [1, ACTIONS])],
                    [tensor("continuous_actions", [1, ACTIONS])], "walk_bad_extra_input")


def runtime_width_model():
    # continuous_actions = obs[:, 0:w] with w = 0 * obs[0, 0] + 22 worked out at run time, so no check
    # before the run can know the width
    initializers = [int_constant("zero", [0]), int_constant("one", [1]), int_constant("axes", [1]),
                    int_constant("flat", [1]),
                    numpy_helper.from_array(np.array([0.0], dtype=np.float32), "nought"),
                    numpy_helper.from_array(np.array([22.0], dtype=np.float32), "width")]
    nodes = [
        helper.make_node("Slice", ["obs", "zero", "one", "axes"], ["first"], name="first"),
        helper.make_node("Reshape", ["first", "flat"], ["first_flat"], name="flatten"),
        helper.make_node("Mul", ["first_flat", "nought"], ["nothing"], name="nothing"),
        helper.make_node("Add", ["nothing", "width"], ["end_float"], name="end"),
        helper.make_node("Cast", ["end_float"], ["end"], name="cast", to=TensorProto.INT64),
        helper.make_node("Slice", ["obs", "zero", "end", "axes"], ["continuous_actions"], name="slice"),
    ]
    return model_of(nodes, initializers, [tensor("obs", [1, OBS])],
                    [tensor("continuous_actions", ["rows", "columns"])], "walk_runtime_22")


def main():
    out_dir = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "tests/data")
    out_dir.mkdir(parents=True, exist_ok=True)
    models = {f"walk_obs_{k}": slice_model(f"walk_obs_{k}", k) for k in (0, 23, 46, 62)}
    models["walk_feedback"] = feedback_model()
    models["walk_bad_input_name"] = slice_model("walk_bad_input_name", 0, input_name="observation")
    models["walk_bad_input_width"] = slice_model("walk_bad_input_width", 0, input_shape=(1, 84))
    models["walk_bad_input_batch"] = slice_model("walk_bad_input_batch", 0, input_shape=(2, OBS),
                                                 output_shape=(2, ACTIONS))
    models["walk_bad_input_type"] = double_input_model()
    models["walk_bad_extra_input"] = extra_input_model()
    models["walk_bad_output_name"] = slice_model("walk_bad_output_name", 0, output_name="actions")
    models["walk_bad_output_width"] = slice_model("walk_bad_output_width", 0, count=22)
    models["walk_runtime_22"] = runtime_width_model()
    models["walk_blow_up"] = blow_up_model()
    models["walk_nan_weight"] = nan_weight_model()
    models["walk_long_loop"] = long_loop_model()
    for name, model in models.items():
        (out_dir / f"{name}.onnx").write_bytes(model.SerializeToString())
    print(f"wrote {len(models)} networks to {out_dir}")


if __name__ == "__main__":
    main()
