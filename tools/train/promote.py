#!/usr/bin/python3
"""Promotes a training run: its checkpoint becomes the shipped one, the only way that file is replaced.

usage: promote.py RUN [--note TEXT] [--network FILE] [--date YYYY-MM-DD]

RUN is a run's name (runs/RUN/) or folder. In this order, each step only once the one before it passed: the
run's network is exported to --network (default: the shipped network behavior/onnx/t12_policy.onnx) and
checked against the trainer; its checkpoint replaces tools/train/checkpoints/walk.pt, with the plot of the
whole history beside it (walk.png); the settings of the run's last start become the preset `shipped`
(checkpoints/shipped.preset); and an entry at the top of the training log (checkpoints/LOG.md) says what was
promoted, from what, for how many samples and how long, with which settings, and --note.
"""
import argparse
import datetime
import json
import os
import pathlib
import shutil
import sys
import textwrap

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import export  # noqa: E402
import policy  # noqa: E402
import run_folder  # noqa: E402
import train  # noqa: E402

LOG = run_folder.HERE / "checkpoints" / "LOG.md"
PRESET = run_folder.PRESETS / "shipped.preset"
NETWORK = run_folder.ROOT / "behavior/onnx/t12_policy.onnx"


def starts_of(checkpoint):
    """The starts noted in the run's options file (train.py writes it), first to last."""
    path = checkpoint.with_name(checkpoint.stem + ".options.json")
    try:
        starts = json.loads(path.read_text())
        starts[-1]["argv"], starts[0]["started_from"]
        return starts
    except (OSError, ValueError, IndexError, KeyError, TypeError) as e:
        sys.exit(f"promote.py: {path}: {e}: not a run of train.py")


def run_figures(state):
    """(iteration and samples where the run began, its samples, its minutes of training)."""
    first = state.get("run_first_iteration", 0)
    lines = [h for h in state["history"] if h["it"] > first]
    before = next((h for h in reversed(state["history"]) if h["it"] <= first), None)
    start_samples = before["samples"] if before else (lines[0]["samples"] - (lines[1]["samples"] - lines[0]["samples"])
                                                     if len(lines) > 1 else 0)
    seconds, previous = 0.0, start_samples
    for h in lines:
        seconds += (h["samples"] - previous) / h["sps"] if h.get("sps") else 0.0
        previous = h["samples"]
    return first, start_samples, state["samples"] - start_samples, seconds / 60.0


def preset_text(settings, name, state, date):
    header = (f"# The settings the shipped network (iteration {state['iteration']}) was trained with last: run {name}, "
              f"promoted {date}\n# (training log). `make train PRESET=shipped` continues the shipped network "
              f"with them; make promote writes\n# this file anew from the promoted run's last start.\n")
    return header + "".join(" ".join(words) + "\n" for words in settings)


def samples_text(n):
    return f"{n / 1e6:.1f} M" if n >= 100_000 else f"{n:,}"


def log_entry(name, starts, state, figures, changed, note, date):
    first, start_samples, samples, minutes = figures
    source = starts[0]["started_from"]
    origin = ("new weights" if source is None else
              f"`{pathlib.Path(source).resolve().relative_to(run_folder.ROOT)}`" if
              pathlib.Path(source).resolve().is_relative_to(run_folder.ROOT) else f"`{source}`")
    options = " ".join(" ".join(words) for words in changed) or "the defaults"
    text = (f"## {date}: run {name} promoted, iteration {state['iteration']} shipped\n\n"
            f"Iteration {state['iteration']} ({samples_text(state['samples'])} samples) of run `{name}`, from {origin} "
            f"at iteration {first} ({samples_text(start_samples)} samples), trained on for {samples_text(samples)} "
            f"samples in {minutes:.1f} minutes of training with `{options}` (the settings of its last start, now "
            f"the preset `shipped`).")
    paragraph = textwrap.fill(text.split("\n\n", 1)[1] + (f" {note}" if note else ""), width=100,
                              break_long_words=False, break_on_hyphens=False)
    return text.split("\n\n", 1)[0] + "\n\n" + paragraph + "\n\n"


def add_to_log(entry):
    """entry before the first section of the log, after its introduction."""
    text = LOG.read_text()
    at = text.find("\n## ")
    at = len(text) if at < 0 else at + 1
    tmp = LOG.with_suffix(".tmp")
    tmp.write_text(text[:at] + entry + text[at:])
    tmp.replace(LOG)


def replace(source, target):
    tmp = target.with_suffix(".tmp")
    shutil.copyfile(source, tmp)
    os.replace(tmp, target)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("run", help="the run: runs/RUN/ of the source tree, or a folder")
    p.add_argument("--note", default="", help="what the run was for and how it was measured, for the log entry")
    p.add_argument("--network", type=pathlib.Path, default=NETWORK, help="where the shipped network goes")
    p.add_argument("--date", default=datetime.date.today().isoformat())
    args = p.parse_args(argv)
    checkpoint = run_folder.checkpoint_of(args.run)
    if run_folder.is_shipped(checkpoint) or not checkpoint.exists():
        sys.exit(f"promote.py: {args.run}: no run checkpoint {checkpoint}")
    name = checkpoint.parent.name
    state = policy.read_checkpoint(checkpoint, "promote.py")["state"]
    starts = starts_of(checkpoint)
    parsed = train.parse_args(starts[-1]["argv"])
    export.main(["--checkpoint", str(checkpoint), "--output", str(args.network)])
    replace(checkpoint, run_folder.SHIPPED)
    try:
        import plot  # noqa: PLC0415 (matplotlib only where the plot is made)
        plot.learning_curves(state["history"], run_folder.SHIPPED.with_suffix(".png"))
    except ImportError as e:
        print(f"promote.py: no plot of the learning curves: {e}")
    PRESET.write_text(preset_text(train.settings_of(parsed), name, state, args.date))
    add_to_log(log_entry(name, starts, state, run_figures(state), train.settings_of(parsed, every=False), args.note,
                         args.date))
    print(f"promoted run {name}: iteration {state['iteration']} is the shipped checkpoint {run_folder.SHIPPED}, its "
          f"network {args.network}; the preset shipped and the entry at the top of {LOG} are written: add the "
          f"figures of make eval-walk to it and commit them")


if __name__ == "__main__":
    main()
