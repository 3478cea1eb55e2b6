#!/usr/bin/env bash
# Installs what the build needs and is missing: Debian packages, then the ONNX Runtime copy and the
# replay page's npm packages.
# Quick when everything is already there.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(g++ cmake make pkg-config ca-certificates
          libyaml-cpp-dev libeigen3-dev libcli11-dev
          libgtest-dev libgmock-dev libbenchmark-dev libmujoco-dev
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

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ONNX Runtime: a release given with ONNXRUNTIME_ROOT, or a system package, needs no copy of ours.
if [ -z "${ONNXRUNTIME_ROOT:-}" ] && ! pkg-config --exists libonnxruntime 2>/dev/null; then
  "$root/scripts/fetch_onnxruntime.sh"
fi

# three.js for the replay page, playwright-core for its test in the browser
"$root/scripts/fetch_web_packages.sh"
