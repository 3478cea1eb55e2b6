# Shared by the scripts that assemble a library (headers + shared library) in third_party/<name>/: messages,
# SHA-256 checks, the stamp that makes a second run a quick no-op, temporary folders and the final swap.
# Source it after setting FETCH_NAME (the script's name in messages), ROOT, DEST, STAMP and STAMP_TEXT.

log() { echo "$FETCH_NAME: $*" >&2; }
die() { log "error: $*"; exit 1; }

sha256_of() { sha256sum "$1" | cut -d' ' -f1; }
check_sha256() { # file expected
    local actual
    actual="$(sha256_of "$1")"
    [[ "$actual" == "$2" ]] || die "SHA-256 mismatch for $(basename "$1"): expected $2, got $actual"
}

# exit 0 when DEST is already assembled and verified: the stamp matches, the header $1 (below DEST) and the
# symlink lib/$2 are there, and lib/$3 has the SHA-256 $4
exit_when_up_to_date() { # header link library library_sha256
    if [[ -f "$STAMP" && "$(cat "$STAMP")" == "$STAMP_TEXT" \
          && -f "$DEST/$1" && -L "$DEST/lib/$2" && -f "$DEST/lib/$3" \
          && "$(sha256_of "$DEST/lib/$3")" == "$4" ]]; then
        log "up to date ($DEST)"
        exit 0
    fi
}

# die with the way out ($1) unless this is Linux x86_64
require_linux_x86_64() { # alternative
    [[ "$(uname -s)/$(uname -m)" == Linux/x86_64 ]] || die "only Linux x86_64 is supported here; $1"
}

# a temporary folder TMP named after $1, removed at exit together with an unfinished STAGE
make_temp() { # name
    TMP="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
    STAGE=""
    trap cleanup EXIT
}
cleanup() { rm -rf "$TMP"; [[ -z "$STAGE" ]] || rm -rf "$STAGE"; }

# assemble DEST next to it, then swap it in: the header folder $1 as include/$2 (or include/ for "."), the
# library $3 as lib/$4 with the symlink lib/$5 to it, and the stamp
assemble() { # headers include_subfolder library library_name link_name
    mkdir -p "$ROOT/third_party"
    STAGE="$(mktemp -d "$ROOT/third_party/.$(basename "$DEST").XXXXXX")"
    mkdir -p "$STAGE/include" "$STAGE/lib"
    if [[ "$2" == . ]]; then cp -R "$1/." "$STAGE/include/"; else cp -R "$1" "$STAGE/include/$2"; fi
    install -m 0644 "$3" "$STAGE/lib/$4"
    ln -s "$4" "$STAGE/lib/$5"
    printf '%s\n' "$STAMP_TEXT" > "$STAGE/.fetch-stamp"
    chmod 0755 "$STAGE"
    rm -rf "$DEST"
    mv "$STAGE" "$DEST"
    STAGE=""
}
