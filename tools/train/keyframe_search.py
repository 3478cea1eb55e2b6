"""What the keyframe searches (get_up_search.py, kick_search.py) share: reading and changing the searched numbers
in the text of a keyframe file, running one try tool, and the two ways to step, the (1 + lambda) evolution and
CMA-ES (get_up_search.py's help describes them)."""
import os
import re
import subprocess
import time

import numpy as np

NUMBER = re.compile(r"(-?\d+(?:\.\d+)?)\s*$")
DELTA = re.compile(r"\s*- delta:")
SECTION = re.compile(r"\s+(\w+):\s*$")
VALUE = re.compile(r"\s+(\w+):\s*(-?\d+(?:\.\d+)?)$")


def keyframe_count(lines):
    return sum(1 for line in lines if DELTA.match(line))


def keyframe_numbers(lines):
    """(line index, keyframe, section, name) of each number in a keyframe file's lines, comments left out: name
    None for a keyframe's "delta", section None for a number of the keyframe before any of its sections (such as
    its "kp"), keyframe -1 before the first keyframe."""
    keyframe, section = -1, None
    for n, line in enumerate(lines):
        stripped = line.split("#")[0].rstrip()
        if DELTA.match(stripped):
            keyframe += 1
            section = None
            yield n, keyframe, None, None
            continue
        m = SECTION.match(stripped)
        if m:
            section = m.group(1)
            continue
        m = VALUE.match(stripped)
        if m:
            yield n, keyframe, section, m.group(1)


def read_values(lines, params):
    return np.array([float(NUMBER.search(lines[n].split("#")[0]).group(1)) for n, _, _ in params])


def with_values(lines, params, values):
    out = list(lines)
    for (n, kind, _), v in zip(params, values):
        text = f"{v:.2f}" if kind == "delta" else f"{v:.1f}" if kind == "damping" else f"{v:.0f}"
        body, sep, comment = out[n].partition("#")
        body = NUMBER.sub(text, body.rstrip()) + (" " if sep else "")
        out[n] = body + sep + comment
    return out


def length(lines):
    """seconds the keyframes of a file's lines last together (the sum of the deltas)."""
    return sum(float(NUMBER.search(line.split("#")[0]).group(1)) for line in lines
               if DELTA.match(line.split("#")[0]))


def write_file(path, lines):
    """writes the lines to path through a file beside it, so that a reader never sees a half-written file."""
    part = path.with_name(path.name + ".part")
    part.write_text("\n".join(lines) + "\n")
    os.replace(part, path)


class TryFailed(Exception):
    """a try tool (get_up_try, kick_try) did not run to its end or gave no scores: its message."""


def run_try(command, read):
    """(read(the words of the output's last line), the output) of a try tool run with the command's words;
    TryFailed when the tool cannot start, ends with a failure or its last line does not read."""
    tool = command[0]
    try:
        out = subprocess.run([str(word) for word in command], capture_output=True, text=True)
    except OSError as e:
        raise TryFailed(f"{tool}: {e.strerror}") from None
    if out.returncode != 0:
        raise TryFailed(f"{tool} ended with {out.returncode}: {out.stderr.strip()}")
    try:
        return read(out.stdout.strip().splitlines()[-1].split()), out.stdout
    except (IndexError, KeyError, ValueError):
        raise TryFailed(f"{tool} gave no scores: {out.stdout.strip()[-200:]}") from None


def search_one_plus_lambda(args, lines, params, parent, spread, low, high, rng, evaluate, output, t0):
    """(1 + lambda) evolution with a common step size; returns the last generation's best score."""
    tries = getattr(args, "counted", args.tries)
    factor = args.step
    best_score = -1.0
    best_parent_score = -1.0
    generation = 0
    while time.time() - t0 < 60 * args.minutes:
        children = [np.clip(parent + factor * spread * rng.standard_normal(len(params)), low, high)
                    for _ in range(args.lam)]
        candidates = [parent] + children
        results = evaluate(candidates, generation)
        scores = [r[0] for r in results]
        best = int(np.argmax(scores))
        if best > 0:
            parent = candidates[best]
            factor = min(3.0, factor * 1.2)
        else:
            factor = max(0.1, factor * 0.85)
        best_score = scores[best]
        # the parent scored again on fresh seeds: the file written is the parent that scored best so (a lucky
        # child that then falls back would otherwise take the good parent's place in the file)
        if scores[0] >= best_parent_score:
            best_parent_score = scores[0]
            write_file(output, with_values(lines, params, candidates[0]))
        print(f"generation {generation:4d}  parent {scores[0]:.3f} ({results[0][1]}/{tries} up)  best "
              f"{scores[best]:.3f} ({results[best][1]}/{tries} up)  step x{factor:.2f}  best parent so far "
              f"{best_parent_score:.3f}  "
              f"{time.time() - t0:5.0f} s", flush=True)
        generation += 1
    return best_score


def search_cma(args, lines, params, start, spread, low, high, rng, evaluate, output, t0):
    """CMA-ES (rank-one and rank-mu updates, cumulative step-size adaptation) in the coordinates z, where a
    file's numbers are start + spread × z; samples beyond the limits are clipped when scored."""
    tries = getattr(args, "counted", args.tries)
    n = len(params)
    lam = max(4, args.lam)
    mu = lam // 2
    weights = np.log(mu + 0.5) - np.log(np.arange(1, mu + 1))
    weights /= weights.sum()
    mueff = 1.0 / np.sum(weights ** 2)
    cc = (4 + mueff / n) / (n + 4 + 2 * mueff / n)
    cs = (mueff + 2) / (n + mueff + 5)
    c1 = 2 / ((n + 1.3) ** 2 + mueff)
    cmu = min(1 - c1, 2 * (mueff - 2 + 1 / mueff) / ((n + 2) ** 2 + mueff))
    damps = 1 + 2 * max(0.0, np.sqrt((mueff - 1) / (n + 1)) - 1) + cs
    chi_n = np.sqrt(n) * (1 - 1 / (4 * n) + 1 / (21 * n * n))
    mean = np.zeros(n)
    sigma = args.step
    cov = np.eye(n)
    pc = np.zeros(n)
    ps = np.zeros(n)
    best_mean_score = -1.0
    generation = 0

    def numbers(z):
        return np.clip(start + spread * z, low, high)

    while time.time() - t0 < 60 * args.minutes:
        eigenvalues, basis = np.linalg.eigh(cov)
        eigenvalues = np.maximum(eigenvalues, 1e-12)
        root = basis @ np.diag(np.sqrt(eigenvalues)) @ basis.T
        inv_root = basis @ np.diag(1 / np.sqrt(eigenvalues)) @ basis.T
        steps = [root @ rng.standard_normal(n) for _ in range(lam)]
        samples = [mean + sigma * y for y in steps]
        results = evaluate([numbers(mean)] + [numbers(z) for z in samples], generation)
        mean_score = results[0][0]
        if mean_score > best_mean_score:
            best_mean_score = mean_score
            write_file(output, with_values(lines, params, numbers(mean)))
        scores = np.array([r[0] for r in results[1:]])
        order = np.argsort(-scores)[:mu]
        y_w = sum(w * steps[k] for w, k in zip(weights, order))
        mean = mean + sigma * y_w
        ps = (1 - cs) * ps + np.sqrt(cs * (2 - cs) * mueff) * (inv_root @ y_w)
        hsig = np.linalg.norm(ps) / np.sqrt(1 - (1 - cs) ** (2 * (generation + 1))) < (1.4 + 2 / (n + 1)) * chi_n
        pc = (1 - cc) * pc + (np.sqrt(cc * (2 - cc) * mueff) * y_w if hsig else 0)
        rank_mu = sum(w * np.outer(steps[k], steps[k]) for w, k in zip(weights, order))
        cov = ((1 - c1 - cmu) * cov + c1 * (np.outer(pc, pc) + (0 if hsig else cc * (2 - cc)) * cov)
               + cmu * rank_mu)
        sigma *= np.exp((cs / damps) * (np.linalg.norm(ps) / chi_n - 1))
        sigma = float(np.clip(sigma, 0.05, 3.0))
        best = int(np.argmax(scores))
        print(f"generation {generation:4d}  mean {mean_score:.3f} ({results[0][1]}/{tries} up)  best "
              f"{scores[best]:.3f} ({results[best + 1][1]}/{tries} up)  sigma {sigma:.2f}  "
              f"best mean so far {best_mean_score:.3f}  {time.time() - t0:5.0f} s", flush=True)
        generation += 1
    return best_mean_score
