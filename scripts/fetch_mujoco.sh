#!/usr/bin/env bash
# Assemble a private MuJoCo (C headers + shared library) in third_party/mujoco/.
#
# The official Python wheel mujoco==3.4.0 (CPython 3.11, manylinux 2.28 x86_64) carries both the C
# library libmujoco.so.3.4.0 and its C headers (mujoco/include/mujoco/); pip only downloads it (no
# install, the machine's Python is left untouched). The wheel and the library are checked by SHA-256.
#
# Result:  third_party/mujoco/include/mujoco/mujoco.h ...
#          third_party/mujoco/lib/libmujoco.so.3.4.0 (+ symlink libmujoco.so)
# A stamp file makes a second run a quick no-op. Needs no root: writes only inside the repository and
# temporary directories.
set -euo pipefail

VERSION=3.4.0
WHEEL=mujoco-3.4.0-cp311-cp311-manylinux_2_27_x86_64.manylinux_2_28_x86_64.whl
WHEEL_SHA256=c0b3dce70abdd0ac6475bb8040d7d97a4e3ccf5f6a00cc06086b7a169e246522
LIB=libmujoco.so.3.4.0
LIB_SHA256=427708263f6b56878ce4f24cec5d08f5561b5fe9eae3e9b5fd35df8a3d31552e

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEST="$ROOT/third_party/mujoco"
STAMP="$DEST/.fetch-stamp"
STAMP_TEXT="mujoco==$VERSION $WHEEL $WHEEL_SHA256
$LIB $LIB_SHA256"

FETCH_NAME=fetch_mujoco
source "$ROOT/scripts/lib/fetch.sh"

# Fast path: already assembled and verified.
exit_when_up_to_date include/mujoco/mujoco.h libmujoco.so "$LIB" "$LIB_SHA256"

require_linux_x86_64 "pass -DMUJOCO_ROOT=<unpacked MuJoCo $VERSION release> to CMake instead"

# any Python with pip serves: the wheel is chosen by the options below, not by the interpreter
PYTHON=""
for candidate in python3 /usr/bin/python3; do
    if command -v "$candidate" >/dev/null && "$candidate" -m pip --version >/dev/null 2>&1; then
        PYTHON="$candidate"
        break
    fi
done
[[ -n "$PYTHON" ]] || die "no python3 with pip found (the project's dependency step installs python3-pip)"

make_temp fetch-mujoco

log "pip download mujoco==$VERSION"
"$PYTHON" -m pip download --quiet --disable-pip-version-check --no-input --no-deps --only-binary=:all: \
    --python-version 3.11 --implementation cp --abi cp311 --platform manylinux_2_28_x86_64 \
    --cache-dir "$TMP/pip-cache" -d "$TMP/wheel" "mujoco==$VERSION" >&2 \
    || die "pip download mujoco==$VERSION failed"
[[ -f "$TMP/wheel/$WHEEL" ]] || die "pip download gave no $WHEEL (got: $(ls "$TMP/wheel"))"
check_sha256 "$TMP/wheel/$WHEEL" "$WHEEL_SHA256"

# a wheel is a zip file; take the library and the C headers
"$PYTHON" - "$TMP/wheel/$WHEEL" "$TMP/unpacked" "$LIB" <<'EOF' || die "cannot unpack $WHEEL"
import sys, zipfile
wheel, out, lib = sys.argv[1:]
with zipfile.ZipFile(wheel) as z:
    members = [n for n in z.namelist() if n == "mujoco/" + lib or n.startswith("mujoco/include/mujoco/")]
    z.extractall(out, members)
EOF
[[ -f "$TMP/unpacked/mujoco/$LIB" ]] || die "$WHEEL has no mujoco/$LIB"
[[ -f "$TMP/unpacked/mujoco/include/mujoco/mujoco.h" ]] || die "$WHEEL has no mujoco/include/mujoco/mujoco.h"
check_sha256 "$TMP/unpacked/mujoco/$LIB" "$LIB_SHA256"

# assemble next to the destination, then swap it in
assemble "$TMP/unpacked/mujoco/include/mujoco" mujoco "$TMP/unpacked/mujoco/$LIB" "$LIB" libmujoco.so
log "done: $DEST (MuJoCo $VERSION)"
