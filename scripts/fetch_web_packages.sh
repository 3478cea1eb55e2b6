#!/usr/bin/env bash
# The npm packages of the replay page and its browser test, each pinned by version and SHA-256 of its
# package file, unpacked into third_party/web/<name>/ (three: the 3D drawing built into the page;
# playwright-core: drives Debian's chromium in the page's test). Quick when they are already there.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
web="$root/third_party/web"

# name version sha256-of-the-package-file
packages=(
  "three 0.187.0 ff540832ded0cfe919764d24a3d88f3e2a05f23303f876423e4f893841e90728"
  "playwright-core 1.65.1 6f5a60be62a4fddfbe7d10c448d8fbd54547da3358f2f8a04211440471ee863e"
)

for entry in "${packages[@]}"; do
  read -r name version sha256 <<< "$entry"
  target="$web/$name"
  if [[ -f "$target/.version" && "$(cat "$target/.version")" == "$version $sha256" ]]; then continue; fi
  echo "fetching $name $version"
  download="$(mktemp -d)"
  trap 'rm -rf "$download"' EXIT
  (cd "$download" && npm pack --silent "$name@$version" > /dev/null)
  file="$download/$name-$version.tgz"
  if [[ ! -f "$file" ]]; then
    echo "fetch_web_packages.sh: npm pack $name@$version gave no $name-$version.tgz" >&2
    exit 1
  fi
  actual="$(sha256sum "$file" | cut -d' ' -f1)"
  if [[ "$actual" != "$sha256" ]]; then
    echo "fetch_web_packages.sh: $name-$version.tgz has SHA-256 $actual, expected $sha256" >&2
    exit 1
  fi
  rm -rf "$target"
  mkdir -p "$target"
  tar -xzf "$file" -C "$target" --strip-components=1
  echo "$version $sha256" > "$target/.version"
  rm -rf "$download"
  trap - EXIT
done
