#!/usr/bin/env bash
# Installs what the build needs and is missing: Debian packages, then the ONNX Runtime and MuJoCo copies
# and the replay page's npm packages.
# Quick when everything is already there.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(g++ cmake make pkg-config ca-certificates
          libyaml-cpp-dev libeigen3-dev libcli11-dev
          libgtest-dev libgmock-dev libbenchmark-dev clang-format-14
          nlohmann-json3-dev nodejs chromium)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# npm fetches the ONNX Runtime library; the machine's own npm serves, Debian's otherwise.
if ! command -v npm > /dev/null; then missing+=(npm); fi
# pip downloads the MuJoCo wheel; any python3 with pip serves, Debian's otherwise.
if [ -z "${MUJOCO_ROOT:-}" ] && ! python3 -m pip --version > /dev/null 2>&1 \
   && ! /usr/bin/python3 -m pip --version > /dev/null 2>&1; then missing+=(python3-pip); fi

# apt's own lines go to a log file, shown only when apt fails; one line says what was installed
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  apt_log="$(mktemp "${TMPDIR:-/tmp}/install_deps.XXXXXX.log")"
  if ! { "${sudo[@]}" apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
       > "$apt_log" 2>&1; then
    cat "$apt_log" >&2
    echo "install_deps: apt-get failed (its log: $apt_log)" >&2
    exit 1
  fi
  echo "installed: ${missing[*]} (apt's log: $apt_log)"
fi

# ONNX Runtime: a release given with ONNXRUNTIME_ROOT, or a system package, needs no copy of ours.
if [ -z "${ONNXRUNTIME_ROOT:-}" ] && ! pkg-config --exists libonnxruntime 2>/dev/null; then
  "$root/scripts/fetch_onnxruntime.sh"
fi

# MuJoCo: a release given with MUJOCO_ROOT needs no copy of ours.
if [ -z "${MUJOCO_ROOT:-}" ]; then
  "$root/scripts/fetch_mujoco.sh"
fi

# three.js for the replay page, playwright-core for its test in the browser
"$root/scripts/fetch_web_packages.sh"
