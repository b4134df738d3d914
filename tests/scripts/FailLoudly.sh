#!/usr/bin/env bash
# The README's two commands on a machine where setting up fails: each must exit non-zero and say
# what failed, never end in silence. Stand-in commands first on PATH play the failing tools.
#   tests/scripts/FailLoudly.sh TREE
set -uo pipefail
tree="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# stand_in DIR NAME SCRIPT: a command NAME in DIR that runs SCRIPT.
stand_in() {
    mkdir -p "$1"
    printf '#!/bin/sh\n%s\n' "$3" >"$1/$2"
    chmod +x "$1/$2"
}
# Root, so no sudo is wanted; dpkg knows no package and apt cannot install any.
nothing_installs="$scratch/nothing-installs"
stand_in "$nothing_installs" id 'echo 0'
stand_in "$nothing_installs" dpkg-query 'echo "dpkg-query: no packages found matching $3" >&2; exit 1'
stand_in "$nothing_installs" apt-get 'echo "E: Unable to locate package qt6-base-dev" >&2; exit 100'
# Everything is installed, but the build's first tool fails.
build_fails="$scratch/build-fails"
stand_in "$build_fails" dpkg-query 'shift 2; for p in "$@"; do echo "$p install ok installed"; done'
stand_in "$build_fails" cmake 'echo "CMake Error: stand-in configure failure" >&2; exit 1'

failures=0
# expect SCRIPT STAND-INS TEXT...: the script fails, and every TEXT appears in what it printed.
expect() {
    local script="$1" stand_ins="$2" status output text
    shift 2
    output="$(cd "$tree" && PATH="$stand_ins:$PATH" timeout 120 "scripts/$script" 2>&1 </dev/null)"
    status=$?
    local verdict=ok
    [ "$status" -ne 0 ] || verdict="exited 0"
    for text in "$@"; do
        [[ "$output" == *"$text"* ]] || verdict="did not say '$text'"
    done
    if [ "$verdict" = ok ]; then
        echo "ok: scripts/$script with ${stand_ins##*/} exits $status and says why"
    else
        failures=$((failures + 1))
        echo "FAILED: scripts/$script with ${stand_ins##*/}: $verdict; it printed:"
        printf '%s\n' "$output" | sed 's/^/    /'
    fi
}

expect run "$nothing_installs" "Could not install" "qt6-base-dev" "Unable to locate package" "FAILED at scripts/run:"
expect test "$nothing_installs" "Could not install" "qt6-base-dev" "FAILED at scripts/test:"
expect run "$build_fails" "stand-in configure failure" "The build failed" "FAILED at scripts/run:"
expect test "$build_fails" "FAILED at scripts/build.sh:" "cmake"
[ "$failures" -eq 0 ]
