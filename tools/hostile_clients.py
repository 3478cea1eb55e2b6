#!/usr/bin/python3
"""Hostile clients of the stand-in server, for the stress run: each connects to 127.0.0.1:PORT again and again
and misbehaves in its own way, until SECONDS of wall time have passed. Loopback only; each client waits at least
0.2 s between two connections, so the load stays bounded.

kinds, in turn over the clients:
  silent       connects and sends nothing, until the server closes the link
  slow         sends an init one byte a second
  flood        sends frames without pause (inits and replies nobody asked for)
  garbage      sends random bytes
  bad_name     sends an init whose team name no player could read (byte 0xFF, U+00A0, quotes, 65 bytes)
  huge_length  announces a frame of 4 GiB
  taken        sends the init of a player who plays already
  unknown      registers and answers every message with 1 MiB of commands of names not seen before (turned
               away at its init while two other teams play)
  a_flood      registers and answers every message with 1 MiB of "(a)" (turned away likewise)
  joint_flood  registers and answers every message with 61,000 joint commands (turned away likewise)
  rejoin       registers as player (client index mod 7) + 1 of team "Rejoiners", takes its first message and
               closes (a robot joins and leaves the game again and again)

usage: hostile_clients.py PORT CLIENTS SECONDS [KIND,...]   (prints one line of counts at the end; the kinds
       default to all but rejoin, which plays, and are taken in turn over the clients)
"""
import random
import signal
import socket
import struct
import sys
import threading
import time

KINDS = ["silent", "slow", "flood", "garbage", "bad_name", "huge_length", "taken", "unknown", "a_flood",
         "joint_flood"]
ALL_KINDS = KINDS + ["rejoin"]
BAD_NAMES = [b"Bad\xff", b"A\xc2\xa0B", b'""', b"x" * 65, b"O'Neil"]
LEAST_GAP = 0.2  # [s] between two connections of one client
UNKNOWN_REPLY_BYTES = 1 << 20  # the most the server reads in one frame


def frame(payload):
    return struct.pack(">I", len(payload)) + payload


def receive_exactly(sock, count, until):
    # None when the link closes or the time is up first
    data = b""
    while len(data) < count:
        if time.monotonic() >= until:
            return None
        try:
            chunk = sock.recv(count - len(data))
        except socket.timeout:
            continue
        if not chunk:
            return None
        data += chunk
    return data


def answer_every_message(sock, rng, until, team, make_reply):
    # a player of a team of its own, on the right side if it is free, answering message k with make_reply(k)
    sock.sendall(frame(b"(init T1 %s%d 1)" % (team, rng.randint(0, 999))))
    count = 0
    while True:
        header = receive_exactly(sock, 4, until)
        if header is None or receive_exactly(sock, struct.unpack(">I", header)[0], until) is None:
            return
        sock.sendall(frame(make_reply(count)))
        count += 1


def unknown_commands(count):
    # distinct commands "(uN)" up to the reply limit, their numbers going on from reply to reply
    reply = bytearray()
    serial = count * (UNKNOWN_REPLY_BYTES // 4)
    while True:
        command = b"(u%d)" % serial
        if len(reply) + len(command) > UNKNOWN_REPLY_BYTES:
            return bytes(reply)
        reply += command
        serial += 1


A_FLOOD = b"(a)" * (UNKNOWN_REPLY_BYTES // 3)
JOINT_FLOOD = b"(he1 0 0 0 0 0)" * 61000


def wait_closed(sock, until):
    # read and drop what the server sends until it closes the link or the time is up
    while time.monotonic() < until:
        try:
            if not sock.recv(65536):
                return
        except socket.timeout:
            continue
        except OSError:
            return


def misbehave(kind, index, sock, rng, until):
    if kind == "silent":
        wait_closed(sock, until)
    elif kind == "slow":
        for byte in frame(b"(init T1 Slow 1)"):
            if time.monotonic() >= until:
                return
            sock.sendall(bytes([byte]))
            time.sleep(1.0)
    elif kind == "flood":
        burst = frame(b"(init T1 Flood 1)") + frame(b"(he1 0 0 1 1 0)") * 2000
        for _ in range(50):
            sock.sendall(burst)
    elif kind == "garbage":
        sock.sendall(bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 4096))))
        wait_closed(sock, min(until, time.monotonic() + 2.0))
    elif kind == "bad_name":
        sock.sendall(frame(b"(init T1 " + rng.choice(BAD_NAMES) + b" 1)"))
        wait_closed(sock, until)
    elif kind == "huge_length":
        sock.sendall(b"\xff\xff\xff\xff" + b"(" * 1000)
        wait_closed(sock, until)
    elif kind == "taken":
        sock.sendall(frame(b"(init T1 Tavrelings " + str(rng.randint(1, 7)).encode() + b")"))
        wait_closed(sock, until)
    elif kind == "unknown":
        answer_every_message(sock, rng, until, b"Unknown", unknown_commands)
    elif kind == "a_flood":
        answer_every_message(sock, rng, until, b"AFlood", lambda _: A_FLOOD)
    elif kind == "joint_flood":
        answer_every_message(sock, rng, until, b"JointFlood", lambda _: JOINT_FLOOD)
    elif kind == "rejoin":
        sock.sendall(frame(b"(init T1 Rejoiners %d)" % (index % 7 + 1)))
        header = receive_exactly(sock, 4, until)
        if header is not None:
            receive_exactly(sock, struct.unpack(">I", header)[0], until)


def client(index, kinds, port, until, counts, lock):
    kind = kinds[index % len(kinds)]
    rng = random.Random(index)
    while time.monotonic() < until:
        started = time.monotonic()
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1.0) as sock:
                sock.settimeout(0.5)
                misbehave(kind, index, sock, rng, until)
            outcome = "connections"
        except OSError:
            outcome = "refused_or_reset"
        with lock:
            counts[outcome] = counts.get(outcome, 0) + 1
        time.sleep(max(LEAST_GAP - (time.monotonic() - started), 0.0) + rng.random() * 0.1)


def main():
    kinds = sys.argv[4].split(",") if len(sys.argv) == 5 else KINDS
    if len(sys.argv) not in (4, 5) or any(kind not in ALL_KINDS for kind in kinds):
        print(__doc__, file=sys.stderr)
        return 2
    port, clients, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    until = time.monotonic() + seconds
    counts, lock = {}, threading.Lock()
    # stopped early (the game is over): the counts so far are printed all the same
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    threads = [threading.Thread(target=client, args=(i, kinds, port, until, counts, lock), daemon=True)
               for i in range(clients)]
    try:
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=max(until - time.monotonic(), 0.0) + 5.0)
    finally:
        with lock:
            print("hostile clients: %d clients of %d kinds, %d connections made, %d refused or reset"
                  % (clients, len(kinds), counts.get("connections", 0), counts.get("refused_or_reset", 0)),
                  flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
