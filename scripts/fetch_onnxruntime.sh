#!/usr/bin/env bash
# Assemble a private ONNX Runtime (headers + shared library) in third_party/onnxruntime/.
#
# Debian 12 does not package ONNX Runtime, so this takes:
#   - the headers from Debian 13's libonnxruntime-dev (downloaded with a private apt
#     configuration that adds the "trixie" suite on the machine's own Debian archive
#     URIs; the system's apt configuration and state are left untouched),
#   - the shared library libonnxruntime.so.1 from the npm package onnxruntime-node.
# Both downloads are pinned by version and checked by SHA-256 before use.
# The ONNX Runtime C API is backward compatible, so older headers work with the newer library.
#
# Result:  third_party/onnxruntime/include/onnxruntime_cxx_api.h ...
#          third_party/onnxruntime/lib/libonnxruntime.so.1 (+ symlink libonnxruntime.so)
# A stamp file makes a second run a quick no-op. Needs no root: writes only inside the
# repository and temporary directories.
set -euo pipefail

DEB_PKG=libonnxruntime-dev
DEB_VERSION=1.21.0+dfsg-1
DEB_SUITE=trixie
DEB_SHA256=14f7d959d5deacbcf1504830d4189f91fc67382b399ed9ae9d3aa9c4050ced08
NPM_PKG=onnxruntime-node
NPM_VERSION=1.30.0
NPM_SHA256=6e3390d6b783e7be946fad629292799da28d0b42f84856e50d2c1b0383291e75
LIB_MEMBER=package/bin/napi-v6/linux/x64/libonnxruntime.so.1
LIB_SHA256=ffb75a925ba05e47b235bb66e3e3911714a80b328a9c9425539feb204aa32a23
KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEST="$ROOT/third_party/onnxruntime"
STAMP="$DEST/.fetch-stamp"
STAMP_TEXT="$DEB_PKG=$DEB_VERSION $DEB_SHA256
$NPM_PKG@$NPM_VERSION $NPM_SHA256
libonnxruntime.so.1 $LIB_SHA256"

FETCH_NAME=fetch_onnxruntime
source "$ROOT/scripts/lib/fetch.sh"

# Fast path: already assembled and verified.
exit_when_up_to_date include/onnxruntime_cxx_api.h libonnxruntime.so libonnxruntime.so.1 "$LIB_SHA256"

require_linux_x86_64 "pass -DONNXRUNTIME_ROOT=<unpacked release> to CMake instead"
command -v apt-get >/dev/null || die "apt-get not found (a Debian system is needed)"
command -v dpkg >/dev/null || die "dpkg not found (a Debian system is needed)"
command -v npm >/dev/null \
    || die "npm not found: install it first (e.g. 'apt-get install npm'; the project's dependency step does this)"
[[ -r "$KEYRING" ]] || die "$KEYRING not found (package debian-archive-keyring)"

make_temp fetch-onnxruntime

# --- Archive URIs of the machine's own Debian sources (the stanza/line for "bookworm") -----------
machine_debian_uris() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" ]] || continue
        # deb822: paragraphs separated by blank lines; take URIs of enabled "deb" paragraphs
        # whose Suites list contains exactly "bookworm".
        awk 'BEGIN { RS = ""; FS = "\n" }
             {
                 uris = ""; suites = ""; types = ""; enabled = "yes"
                 for (i = 1; i <= NF; i++) {
                     line = $i
                     if (line ~ /^[ \t]*#/) continue
                     key = tolower(line); sub(/:.*/, "", key)
                     val = line; sub(/^[^:]*:[ \t]*/, "", val)
                     if (key == "uris") uris = val
                     else if (key == "suites") suites = " " val " "
                     else if (key == "types") types = " " val " "
                     else if (key == "enabled") enabled = tolower(val)
                 }
                 if (enabled != "no" && types ~ /[ \t]deb[ \t]/ && suites ~ /[ \t]bookworm[ \t]/) print uris
             }' "$f"
    done
    if [[ -f /etc/apt/sources.list ]]; then
        # one-line format: deb [options] URI suite components...
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' /etc/apt/sources.list \
            | awk '$1 == "deb" && $3 == "bookworm" { print $2 }'
    fi
}
URIS="$(machine_debian_uris | tr -s ' \t' '\n' | sed '/^$/d' | awk '!seen[$0]++' | tr '\n' ' ')"
[[ -n "${URIS// /}" ]] \
    || die "found no Debian archive URI for suite bookworm in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"

# --- Headers: libonnxruntime-dev from trixie, via a private apt configuration ---------------------
APT="$TMP/apt"
mkdir -p "$APT/sources.list.d" "$APT/preferences.d" "$APT/lists/partial" \
         "$APT/cache/archives/partial" "$APT/download"
: > "$APT/sources.list"
: > "$APT/status"
cat > "$APT/sources.list.d/trixie.sources" <<EOF
Types: deb
URIs: $URIS
Suites: $DEB_SUITE
Components: main
Signed-By: $KEYRING
EOF
APT_OPTS=(
    -o "Dir::Etc::sourcelist=$APT/sources.list"
    -o "Dir::Etc::sourceparts=$APT/sources.list.d"
    -o "Dir::Etc::preferences=$APT/preferences"
    -o "Dir::Etc::preferencesparts=$APT/preferences.d"
    -o "Dir::State::Lists=$APT/lists"
    -o "Dir::State::status=$APT/status"
    -o "Dir::State::extended_states=$APT/extended_states"
    -o "Dir::Cache=$APT/cache"
    -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache="
    -o "Acquire::Languages=none"
    -o "Acquire::IndexTargets::deb::Contents-deb::DefaultEnabled=false"
    -o "APT::Get::List-Cleanup=false"
)
# As root apt would drop to the _apt user, which cannot write into our private mktemp dirs.
[[ "$(id -u)" -ne 0 ]] || APT_OPTS+=(-o "APT::Sandbox::User=root")

log "apt-get update (private configuration, suite $DEB_SUITE)"
apt-get -q "${APT_OPTS[@]}" update >"$TMP/apt-update.log" 2>&1 \
    || { cat "$TMP/apt-update.log" >&2; die "apt-get update with the private $DEB_SUITE configuration failed"; }
log "apt-get download $DEB_PKG=$DEB_VERSION"
(cd "$APT/download" && apt-get -q "${APT_OPTS[@]}" download "$DEB_PKG=$DEB_VERSION") >&2 \
    || die "apt-get download $DEB_PKG=$DEB_VERSION failed"
DEB_FILE="$(find "$APT/download" -maxdepth 1 -name "${DEB_PKG}_*.deb" | head -n1)"
[[ -n "$DEB_FILE" ]] || die "apt-get download produced no ${DEB_PKG}_*.deb"
check_sha256 "$DEB_FILE" "$DEB_SHA256"
dpkg -x "$DEB_FILE" "$TMP/deb"
[[ -f "$TMP/deb/usr/include/onnxruntime/onnxruntime_cxx_api.h" ]] \
    || die "$(basename "$DEB_FILE") has no usr/include/onnxruntime/onnxruntime_cxx_api.h"

# --- Library: libonnxruntime.so.1 from the npm package onnxruntime-node ---------------------------
log "npm pack $NPM_PKG@$NPM_VERSION"
mkdir -p "$TMP/npm"
(cd "$TMP/npm" && npm pack --silent --ignore-scripts --cache "$TMP/npm-cache" "$NPM_PKG@$NPM_VERSION") >/dev/null \
    || die "npm pack $NPM_PKG@$NPM_VERSION failed"
TGZ="$TMP/npm/$NPM_PKG-$NPM_VERSION.tgz"
[[ -f "$TGZ" ]] || die "npm pack produced no $(basename "$TGZ")"
check_sha256 "$TGZ" "$NPM_SHA256"
tar -xzf "$TGZ" -C "$TMP/npm" "$LIB_MEMBER" || die "$(basename "$TGZ") has no $LIB_MEMBER"
check_sha256 "$TMP/npm/$LIB_MEMBER" "$LIB_SHA256"

# --- Assemble next to the destination, then swap it in -------------------------------------------
assemble "$TMP/deb/usr/include/onnxruntime" . "$TMP/npm/$LIB_MEMBER" libonnxruntime.so.1 libonnxruntime.so
log "done: $DEST (headers $DEB_VERSION, library $NPM_VERSION)"
