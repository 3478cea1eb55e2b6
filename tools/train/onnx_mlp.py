"""Writes and evaluates walking networks of the form Gemm -> Elu -> ... -> Gemm (input "obs", output
"continuous_actions"), the form of the placeholder and of the exported networks, without ONNX Runtime."""
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13
IR_VERSION = 7


def write(path, layers, name, doc, producer="tools/train/export.py"):
    """layers: list of (weight [fan_in, fan_out], bias [fan_out]) float32; ELU between them."""
    initializers, nodes = [], []
    previous = "obs"
    last = len(layers) - 1
    for k, (w, b) in enumerate(layers):
        initializers.append(numpy_helper.from_array(np.asarray(w, np.float32), f"layer{k}.weight"))
        initializers.append(numpy_helper.from_array(np.asarray(b, np.float32), f"layer{k}.bias"))
        out = "continuous_actions" if k == last else f"layer{k}.linear"
        nodes.append(helper.make_node("Gemm", [previous, f"layer{k}.weight", f"layer{k}.bias"], [out],
                                      name=f"layer{k}.gemm"))
        if k != last:
            nodes.append(helper.make_node("Elu", [out], [f"layer{k}.elu"], name=f"layer{k}.elu", alpha=1.0))
            previous = f"layer{k}.elu"
    graph = helper.make_graph(nodes, name, [helper.make_tensor_value_info("obs", TensorProto.FLOAT, [1, layers[0][0].shape[0]])],
                              [helper.make_tensor_value_info("continuous_actions", TensorProto.FLOAT,
                                                             [1, layers[-1][0].shape[1]])], initializers)
    model = helper.make_model(graph, producer_name=producer, doc_string=doc,
                              opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model)
    with open(path, "wb") as f:
        f.write(model.SerializeToString())


class Network:
    """A network file read back and evaluated node by node in float32 (Gemm, Elu, Relu, Tanh only)."""

    def __init__(self, path):
        model = onnx.load(str(path))
        self.graph = model.graph
        self.values = {t.name: numpy_helper.to_array(t).astype(np.float32) for t in self.graph.initializer}
        names = [i.name for i in self.graph.input if i.name not in self.values]
        if names != ["obs"]:
            raise ValueError(f"{path}: inputs {names}, expected only \"obs\"")
        obs = next(i for i in self.graph.input if i.name == "obs")
        self.obs_width = obs.type.tensor_type.shape.dim[-1].dim_value

    def __call__(self, obs):
        env = dict(self.values)
        env["obs"] = np.asarray(obs, np.float32).reshape(-1, self.obs_width)
        for node in self.graph.node:
            attrs = {a.name: helper.get_attribute_value(a) for a in node.attribute}
            x = [env[i] for i in node.input]
            if node.op_type == "Gemm":
                a = x[0].T if attrs.get("transA", 0) else x[0]
                b = x[1].T if attrs.get("transB", 0) else x[1]
                y = attrs.get("alpha", 1.0) * (a @ b)
                if len(x) > 2:
                    y = y + attrs.get("beta", 1.0) * x[2]
            elif node.op_type == "Elu":
                alpha = attrs.get("alpha", 1.0)
                y = np.where(x[0] > 0, x[0], alpha * (np.exp(np.minimum(x[0], 0)) - 1))
            elif node.op_type == "Relu":
                y = np.maximum(x[0], 0)
            elif node.op_type == "Tanh":
                y = np.tanh(x[0])
            else:
                raise ValueError(f"operator {node.op_type} is not evaluated here")
            env[node.output[0]] = y.astype(np.float32)
        return env["continuous_actions"]
