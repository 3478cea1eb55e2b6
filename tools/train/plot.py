"""The learning curves of a training run as a PNG: return and episode length, falls, tracking errors, the
gain multiplier of the joint law and the exploration noise, against the samples trained on."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

PANELS = [("return of the ended episodes", [("ret", "return")]),
          ("episode length [s]", [("len", "length")]),
          ("falls", [("falls", "fall fraction of the ended episodes")]),
          ("tracking error", [("v_err", "velocity [m/s]"), ("w_err", "turn rate [rad/s]"),
                              ("drift", "standing drift [m/s]")]),
          ("gain multiplier S of the joint law (log scale)", [("gain", "S")]),
          ("exploration noise [rad]", [("std", "mean std")])]


def smoothed(values, window):
    """Moving mean over the last window values that are numbers."""
    v = np.asarray(values, float)
    ok = np.isfinite(v)
    sums = np.cumsum(np.where(ok, v, 0.0))
    counts = np.cumsum(ok)
    lo = np.maximum(np.arange(len(v)) - window, -1)
    total = sums - np.where(lo >= 0, sums[np.maximum(lo, 0)], 0.0)
    n = counts - np.where(lo >= 0, counts[np.maximum(lo, 0)], 0)
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(n > 0, total / np.maximum(n, 1), np.nan)


def learning_curves(history, path, window=20):
    """Writes the plot of history (the progress lines of train.py) to path, atomically."""
    if not history:
        return
    samples = np.array([h["samples"] for h in history], float) / 1e6
    fig, axes = plt.subplots(len(PANELS), 1, figsize=(9, 2.2 * len(PANELS)), sharex=True)
    for ax, (title, series) in zip(axes, PANELS):
        for key, label in series:
            # lines written before the gain multiplier existed were trained per degree
            values = [h.get(key, 180 / np.pi if key == "gain" else np.nan) for h in history]
            ax.plot(samples, smoothed(values, window), label=label, linewidth=1)
        ax.set_title(title, fontsize=9, loc="left")
        if "log scale" in title:
            ax.set_yscale("log")
        ax.grid(alpha=0.3)
        if len(series) > 1:
            ax.legend(fontsize=7, loc="upper right")
    axes[-1].set_xlabel("samples [millions]")
    fig.tight_layout()
    tmp = path.with_name(path.stem + ".tmp.png")
    fig.savefig(tmp, dpi=80)
    plt.close(fig)
    tmp.replace(path)
