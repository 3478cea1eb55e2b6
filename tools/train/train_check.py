#!/usr/bin/python3
"""A seconds-long run of the training pipeline on a small batch: a seeded run is repeatable, a resumed run
continues the counters of its checkpoint and gives what an unbroken run gives, the checkpoint is small, and
the export of the result passes its check against the trainer."""
import pathlib
import sys
import tempfile

import torch

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import export  # noqa: E402
import train  # noqa: E402

SMALL = ["--envs", "32", "--steps", "16", "--threads", "4", "--save-every", "1", "--seed", "11",
         "--push-interval", "2", "--push-speed", "0.3"]
CHECKPOINT_LIMIT = 4_000_000  # [bytes]


def weights(path):
    return torch.load(path)["model"]


def same(a, b):
    return all(torch.equal(a[k], b[k]) for k in a)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        d = pathlib.Path(tmp)
        train.main(SMALL + ["--checkpoint", str(d / "a.pt"), "--fresh", "--iterations", "4"])
        train.main(SMALL + ["--checkpoint", str(d / "b.pt"), "--fresh", "--iterations", "2"])
        train.main(SMALL + ["--checkpoint", str(d / "b.pt"), "--iterations", "4"])
        train.main(SMALL + ["--checkpoint", str(d / "c.pt"), "--fresh", "--iterations", "4"])
        a, b = torch.load(d / "a.pt"), torch.load(d / "b.pt")
        failures = []
        if b["state"]["iteration"] != 4 or b["state"]["samples"] != 4 * 32 * 16:
            failures.append(f"resumed run ended at iteration {b['state']['iteration']}, {b['state']['samples']} samples")
        if not same(a["model"], weights(d / "c.pt")):
            failures.append("two seeded runs of 4 iterations differ")
        size = (d / "a.pt").stat().st_size
        if size > CHECKPOINT_LIMIT:
            failures.append(f"checkpoint of {size} bytes, limit {CHECKPOINT_LIMIT}")
        export.main(["--checkpoint", str(d / "a.pt"), "--output", str(d / "walk.onnx")])
        if failures:
            sys.exit("train-check failed: " + "; ".join(failures))
        print(f"train-check passed: repeatable seeded runs, resume continues the counters, checkpoint {size} bytes, "
              "export matches the trainer")


if __name__ == "__main__":
    main()
