"""The files of a training run, all in the run's folder (runs/NAME/ of the source tree unless given otherwise)
and named after its checkpoint: the checkpoint (walk.pt), a copy of it every so many iterations
(snapshots/walk-ITERATION.pt), the progress of every iteration as CSV (walk.csv) and, when TensorBoard is
installed, as its event files (tensorboard/), the plot of the run's learning curves (walk.png) and the options
of each start (walk.options.json). The shipped checkpoint is only ever read: promote.py replaces it."""
import csv
import json
import math
import pathlib
import shutil
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
RUNS = ROOT / "runs"
SHIPPED = HERE / "checkpoints" / "walk.pt"
PRESETS = HERE / "checkpoints"
# the columns of the progress CSV: the progress line's figures (train.progress); an empty field where a figure
# is undefined (no episode ended in the iteration, no sample moving or standing)
COLUMNS = ["it", "samples", "sps", "ended", "ret", "len", "falls", "v_err", "w_err", "drift", "std", "lr", "kl",
           "step_reward", "gain", "fall_count", "processes"]


def is_shipped(path):
    return pathlib.Path(path).resolve() == SHIPPED.resolve()


def checkpoint_of(run):
    """The checkpoint of the run NAME (a folder under runs/) or of the folder run."""
    run = pathlib.Path(run)
    folder = run if run.is_absolute() or len(run.parts) > 1 else RUNS / run
    return folder / "walk.pt"


def new_run_name():
    return time.strftime("%Y-%m-%d-%H%M%S")


def read_preset(name_or_path, within=()):
    """The train.py options of a preset: checkpoints/NAME.preset or a file, one or more options a line, '#'
    comments; a --preset OTHER in it stands for OTHER's options, in its place (so that the lines after it win)."""
    if name_or_path in within:
        sys.exit(f"train.py: --preset {name_or_path}: it takes itself in ({' -> '.join(within + (name_or_path,))})")
    path = pathlib.Path(name_or_path)
    if not path.suffix and len(path.parts) == 1:
        path = PRESETS / f"{name_or_path}.preset"
    try:
        text = path.read_text()
    except OSError as e:
        known = ", ".join(sorted(p.stem for p in PRESETS.glob("*.preset")))
        sys.exit(f"train.py: --preset {name_or_path}: {e.strerror} ({path}); the presets: {known}")
    words = [word for line in text.splitlines() for word in line.partition("#")[0].split()]
    out = []
    while words:
        word = words.pop(0)
        if word == "--preset" and words:
            out += read_preset(words.pop(0), within + (name_or_path,))
        else:
            out.append(word)
    return out


def cell(value):
    if isinstance(value, float):
        return "" if not math.isfinite(value) else f"{value:.6g}"
    return str(value)


class RunFiles:
    """The files of the run whose checkpoint is path, written by the first process only."""

    def __init__(self, path, first_iteration, history, tensorboard=True):
        self.path = pathlib.Path(path)
        self.folder = self.path.parent
        self.stem = self.path.stem
        self.first_iteration = first_iteration
        self.folder.mkdir(parents=True, exist_ok=True)
        self.csv = self.folder / f"{self.stem}.csv"
        # the CSV is the run's history from its checkpoint on: lines of iterations after the last checkpoint of an
        # interrupted run are dropped
        with open(self.csv, "w", newline="") as f:
            out = csv.writer(f)
            out.writerow(COLUMNS)
            for line in self.run_history(history):
                out.writerow([cell(line.get(k, math.nan)) for k in COLUMNS])
        self.board = None
        self.board_note = None
        if tensorboard:
            try:
                from torch.utils.tensorboard import SummaryWriter  # noqa: PLC0415 (an optional dependency)
                self.board = SummaryWriter(log_dir=str(self.folder / "tensorboard"))
            except ImportError as e:
                self.board_note = f"no TensorBoard event files ({e}): the progress is in {self.csv}"

    def run_history(self, history):
        return [h for h in history if h["it"] > self.first_iteration]

    def note_start(self, argv, options, started_from):
        """Adds this start (command line, every option's value, what it started from) to the options file."""
        path = self.folder / f"{self.stem}.options.json"
        starts = json.loads(path.read_text()) if path.exists() else []
        starts.append(dict(time=time.strftime("%Y-%m-%d %H:%M:%S"), argv=list(argv), started_from=started_from,
                           options={k: (str(v) if isinstance(v, pathlib.Path) else v) for k, v in options.items()}))
        tmp = path.with_suffix(".tmp")
        tmp.write_text(json.dumps(starts, indent=1) + "\n")
        tmp.replace(path)

    def add(self, line):
        """One iteration's figures: a CSV line and, with TensorBoard, a scalar each against the samples."""
        with open(self.csv, "a", newline="") as f:
            csv.writer(f).writerow([cell(line.get(k, math.nan)) for k in COLUMNS])
        if self.board:
            for key in COLUMNS[2:]:
                value = line.get(key)
                if isinstance(value, (int, float)) and math.isfinite(value):
                    self.board.add_scalar(f"train/{key}", value, line["samples"])
            self.board.flush()

    def snapshot(self, iteration):
        """A copy of the checkpoint as it is now, in snapshots/."""
        folder = self.folder / "snapshots"
        folder.mkdir(exist_ok=True)
        shutil.copyfile(self.path, folder / f"{self.stem}-{iteration:06d}.pt")

    def plot(self, history):
        """The plot of this run's learning curves beside the checkpoint."""
        try:
            import plot  # noqa: PLC0415 (matplotlib only where the plot is made)
        except ImportError as e:
            print(f"no plot of the learning curves: {e}", flush=True)
            return
        plot.learning_curves(self.run_history(history), self.path.with_suffix(".png"))

    def close(self):
        if self.board:
            self.board.close()
