#!/usr/bin/python3
"""PPO training of the walking network in the physics world; resumes from the last checkpoint.

usage: train.py [--checkpoint FILE] [--minutes M] [--envs N] [--threads T] [--seed S] ...

Every iteration collects envs × steps samples, updates actor and critic, and prints one progress line:
samples, samples/s, mean return and length of the episodes ended in it, fall fraction of those episodes,
velocity and turn-rate tracking errors. The checkpoint (networks, normaliser, optimiser, counters, random
states) is written every --save-every iterations and at the end, atomically.
"""
import argparse
import os
import pathlib
import signal
import sys
import time

import numpy as np
import torch

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import policy  # noqa: E402
from t1env import INFO, Envs  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_CHECKPOINT = HERE / "checkpoints" / "walk.pt"


def parse_args(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--checkpoint", type=pathlib.Path, default=DEFAULT_CHECKPOINT)
    p.add_argument("--fresh", action="store_true", help="start anew even when the checkpoint exists")
    p.add_argument("--minutes", type=float, default=0, help="stop after this much wall time (0: never)")
    p.add_argument("--iterations", type=int, default=0, help="stop after this many iterations (0: never)")
    p.add_argument("--envs", type=int, default=640)
    p.add_argument("--steps", type=int, default=24, help="control periods per environment and iteration")
    p.add_argument("--threads", type=int, default=10, help="environment threads")
    p.add_argument("--torch-threads", type=int, default=1, help="torch threads (BLAS threads: OPENBLAS_NUM_THREADS)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--save-every", type=int, default=20)
    p.add_argument("--init-std", type=float, default=0.05, help="[rad] starting exploration noise")
    p.add_argument("--lr", type=float, default=3e-4)
    p.add_argument("--lr-min", type=float, default=1.5e-4)
    p.add_argument("--lr-max", type=float, default=1e-3)
    p.add_argument("--kl-target", type=float, default=0.02)
    p.add_argument("--epochs", type=int, default=5)
    p.add_argument("--minibatches", type=int, default=4)
    p.add_argument("--gamma", type=float, default=0.99)
    p.add_argument("--lam", type=float, default=0.95)
    p.add_argument("--clip", type=float, default=0.2)
    p.add_argument("--entropy", type=float, default=0.0)
    p.add_argument("--episode-seconds", type=float, default=15.0)
    p.add_argument("--push-interval", type=float, default=8.0, help="[s] mean time between pushes (0: none)")
    p.add_argument("--push-speed", type=float, default=0.2, help="[m/s] largest push")
    p.add_argument("--gain-start", type=float, default=180 / np.pi,
                   help="gain multiplier S of the joint law where the checkpoint holds none (180/pi: per degree)")
    p.add_argument("--gain-target", type=float, default=None,
                   help="lower S towards this while the falls stay low (default: hold S where it is)")
    p.add_argument("--gain-rate", type=float, default=0.006, help="largest change of ln S per iteration")
    p.add_argument("--gain-falls", type=float, default=0.1,
                   help="falls per episode length of robot time (smoothed) at which S is held; above it S rises")
    return p.parse_args(argv)


def next_gain_scale(scale, falls_smoothed, args):
    """The curriculum on the gain multiplier: ln S falls by up to --gain-rate per iteration while the smoothed
    fall rate (falls per episode length of robot time) is below --gain-falls, in proportion to how far below, and rises as far above it (never
    above --gain-start nor below --gain-target)."""
    if args.gain_target is None or not np.isfinite(falls_smoothed):
        return scale
    drive = float(np.clip(1.0 - falls_smoothed / args.gain_falls, -1.0, 1.0))
    low, high = sorted((args.gain_target, max(args.gain_start, scale)))
    return float(np.clip(scale * np.exp(-args.gain_rate * drive), low, high))


def save(path, model, optimiser, state):
    path.parent.mkdir(parents=True, exist_ok=True)
    tmp = path.with_suffix(".tmp")
    torch.save(dict(model=model.state_dict(), optimiser=optimiser.state_dict(), state=state,
                    torch_rng=torch.get_rng_state(), numpy_rng=np.random.get_state()), tmp)
    os.replace(tmp, path)


def main(argv=None):
    args = parse_args(argv)
    torch.set_num_threads(args.torch_threads)
    # the seed comes first: it draws the networks' starting weights (a resumed run loads them instead)
    torch.manual_seed(args.seed)
    np.random.seed(args.seed)
    model = policy.ActorCritic(args.init_std)
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    state = dict(iteration=0, samples=0, lr=args.lr, seconds=0.0, history=[])
    state.setdefault("gain_scale", args.gain_start)
    if args.checkpoint.exists() and not args.fresh:
        saved = torch.load(args.checkpoint)
        model.load_state_dict(saved["model"])
        optimiser.load_state_dict(saved["optimiser"])
        state = saved["state"]
        state.setdefault("gain_scale", args.gain_start)
        state.setdefault("falls_smoothed", float("nan"))
        torch.set_rng_state(saved["torch_rng"])
        np.random.set_state(saved["numpy_rng"])
        print(f"resumed from {args.checkpoint}: iteration {state['iteration']}, {state['samples']} samples",
              flush=True)
    else:
        print(f"starting anew, seed {args.seed}", flush=True)

    # a resumed run draws new episodes: the environments' seed follows the iteration
    envs = Envs(args.envs, args.threads, args.seed * 1_000_003 + state["iteration"],
                episode_steps=int(round(args.episode_seconds / policy.DT)), push_interval=args.push_interval,
                push_speed=args.push_speed)
    envs.set_gain_scale(state["gain_scale"])
    obs, priv = envs.reset()
    n, T = args.envs, args.steps
    ep_return = np.zeros(n)
    ep_length = np.zeros(n, int)
    start = time.time()
    last_save = state["iteration"]

    def finish():
        save(args.checkpoint, model, optimiser, state)

    # Ctrl-C or a termination signal ends the run after the iteration under way, which is saved
    stop = []
    def request_stop(signum, _frame):
        stop.append(signum)
    signal.signal(signal.SIGINT, request_stop)
    signal.signal(signal.SIGTERM, request_stop)

    while not stop:
        if args.iterations and state["iteration"] >= args.iterations:
            break
        if args.minutes and time.time() - start > 60 * args.minutes:
            break
        t0 = time.time()
        buf_obs = np.zeros((T, n, policy.OBS), np.float32)
        buf_priv = np.zeros((T, n, policy.PRIVILEGED), np.float32)
        buf_act = np.zeros((T, n, policy.ACTIONS), np.float32)
        buf_logp = np.zeros((T, n), np.float32)
        buf_val = np.zeros((T, n), np.float32)
        buf_rew = np.zeros((T, n), np.float32)
        buf_done = np.zeros((T, n), np.float32)
        finished_returns, finished_lengths, finished_falls = [], [], []
        v_err, w_err, stand_drift = [], [], []
        with torch.no_grad():
            for t in range(T):
                o = torch.from_numpy(obs)
                p = torch.from_numpy(priv)
                mean = model.mean_action(o)
                std = model.std()
                action = mean + std * torch.randn_like(mean)
                logp = (-((action - mean) ** 2) / (2 * std ** 2) - torch.log(std) - 0.5 * np.log(2 * np.pi)).sum(-1)
                value = model.value(o, p)
                buf_obs[t], buf_priv[t] = obs, priv
                buf_act[t], buf_logp[t], buf_val[t] = action.numpy(), logp.numpy(), value.numpy()
                obs, priv, info, done, truncated = envs.step(action.numpy())
                r, _ = policy.reward(info)
                if truncated.any():
                    # an episode cut by its length is bootstrapped from the value of its last state
                    tv = model.value(torch.from_numpy(envs.terminal_obs[truncated]),
                                     torch.from_numpy(envs.terminal_priv[truncated])).numpy()
                    r[truncated] += args.gamma * tv
                buf_rew[t], buf_done[t] = r, done
                ep_return += r
                ep_length += 1
                moving = info[:, INFO["STANDING"]] < 0.5
                ve = np.hypot(info[:, INFO["CMD_VX"]] - info[:, INFO["VX"]], info[:, INFO["CMD_VY"]] - info[:, INFO["VY"]])
                v_err.append(ve[moving])
                w_err.append(np.abs(info[:, INFO["CMD_WZ"]] - info[:, INFO["YAW_RATE"]]))
                stand_drift.append(np.hypot(info[:, INFO["VX"]], info[:, INFO["VY"]])[~moving])
                for k in np.nonzero(done)[0]:
                    finished_returns.append(ep_return[k])
                    finished_lengths.append(ep_length[k])
                    finished_falls.append(info[k, INFO["FALLEN"]])
                ep_return[done] = 0
                ep_length[done] = 0
            last_value = model.value(torch.from_numpy(obs), torch.from_numpy(priv)).numpy()
        t_collect = time.time() - t0

        # generalised advantage estimation
        adv = np.zeros((T, n), np.float32)
        gae = np.zeros(n, np.float32)
        for t in reversed(range(T)):
            next_value = last_value if t == T - 1 else buf_val[t + 1]
            nonterminal = 1.0 - buf_done[t]
            delta = buf_rew[t] + args.gamma * next_value * nonterminal - buf_val[t]
            gae = delta + args.gamma * args.lam * nonterminal * gae
            adv[t] = gae
        ret = adv + buf_val

        b_obs = torch.from_numpy(buf_obs.reshape(-1, policy.OBS))
        b_priv = torch.from_numpy(buf_priv.reshape(-1, policy.PRIVILEGED))
        b_act = torch.from_numpy(buf_act.reshape(-1, policy.ACTIONS))
        b_logp = torch.from_numpy(buf_logp.reshape(-1))
        b_adv = torch.from_numpy(adv.reshape(-1))
        b_ret = torch.from_numpy(ret.reshape(-1))
        b_adv = (b_adv - b_adv.mean()) / (b_adv.std() + 1e-8)
        total = b_obs.shape[0]
        mb = total // args.minibatches
        kls, clipfracs = [], []
        for _ in range(args.epochs):
            perm = torch.randperm(total)
            for k in range(args.minibatches):
                idx = perm[k * mb:(k + 1) * mb]
                mean = model.mean_action(b_obs[idx])
                std = model.std()
                logp = (-((b_act[idx] - mean) ** 2) / (2 * std ** 2) - torch.log(std) - 0.5 * np.log(2 * np.pi)).sum(-1)
                ratio = torch.exp(logp - b_logp[idx])
                pg = -torch.min(ratio * b_adv[idx], ratio.clamp(1 - args.clip, 1 + args.clip) * b_adv[idx]).mean()
                v = model.value(b_obs[idx], b_priv[idx])
                v_loss = ((v - b_ret[idx]) ** 2).mean()
                entropy = torch.log(std).sum()
                loss = pg + 1.0 * v_loss - args.entropy * entropy
                optimiser.zero_grad()
                loss.backward()
                torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
                optimiser.step()
                with torch.no_grad():
                    kl = ((ratio - 1) - torch.log(ratio)).mean().item()
                    kls.append(kl)
                    clipfracs.append(((ratio - 1).abs() > args.clip).float().mean().item())
            # adaptive step size on the policy's change
            mean_kl = float(np.mean(kls[-args.minibatches:]))
            if mean_kl > 2 * args.kl_target:
                state["lr"] = max(args.lr_min, state["lr"] / 1.5)
            elif mean_kl < args.kl_target / 2:
                state["lr"] = min(args.lr_max, state["lr"] * 1.5)
            for g in optimiser.param_groups:
                g["lr"] = state["lr"]

        # the normaliser moves only between updates, so each update sees the inputs as they were collected
        with torch.no_grad():
            model.obs_norm.update(buf_obs.reshape(-1, policy.OBS))
            model.priv_norm.update(buf_priv.reshape(-1, policy.PRIVILEGED))
        state["iteration"] += 1
        state["samples"] += total
        dt = time.time() - t0
        state["seconds"] += dt
        rets = np.array(finished_returns)
        line = dict(it=state["iteration"], samples=state["samples"], sps=total / dt,
                    ret=float(rets.mean()) if len(rets) else float("nan"),
                    len=float(np.mean(finished_lengths)) * policy.DT if finished_lengths else float("nan"),
                    falls=float(np.mean(finished_falls)) if finished_falls else float("nan"),
                    v_err=float(np.concatenate(v_err).mean()), w_err=float(np.concatenate(w_err).mean()),
                    drift=float(np.concatenate(stand_drift).mean()) if sum(len(x) for x in stand_drift) else float("nan"),
                    std=float(model.std().mean()), lr=state["lr"], kl=float(np.mean(kls)),
                    step_reward=float(buf_rew.mean()))
        line["gain"] = state["gain_scale"]
        # falls per episode length of robot time: measured in every iteration, unlike the fall fraction of the
        # episodes that happened to end in it
        f = float(np.sum(finished_falls)) * envs.episode_steps / total
        old = state.get("falls_smoothed", float("nan"))
        state["falls_smoothed"] = f if not np.isfinite(old) else 0.9 * old + 0.1 * f
        line["fall_rate"] = f
        state["gain_scale"] = next_gain_scale(state["gain_scale"], state.get("falls_smoothed", float("nan")), args)
        envs.set_gain_scale(state["gain_scale"])
        state["history"].append(line)
        print(f"it {line['it']:5d}  samples {line['samples']:10d}  {line['sps']:6.0f}/s "
              f"(collect {t_collect:4.1f} s)  return {line['ret']:7.2f}  length {line['len']:5.1f} s  "
              f"falls {line['falls']:4.2f}  v_err {line['v_err']:.3f} m/s  w_err {line['w_err']:.3f} rad/s  "
              f"stand drift {line['drift']:.3f} m/s  S {line['gain']:.3f} (fall rate {state['falls_smoothed']:.2f})  std {line['std']:.3f}  lr {line['lr']:.1e}  kl {line['kl']:.4f}",
              flush=True)
        if state["iteration"] - last_save >= args.save_every:
            finish()
            last_save = state["iteration"]
    finish()
    envs.close()
    print(f"saved {args.checkpoint}: iteration {state['iteration']}, {state['samples']} samples", flush=True)


if __name__ == "__main__":
    main()
