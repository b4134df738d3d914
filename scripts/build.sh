# Sourced by the scripts that build. build_project DIR [CMAKE-ARGUMENT...] configures and builds the
# project into DIR; BUILD_TARGETS (a list) limits what is built, and BUILD_LOG, when set, takes the
# build's output (its last lines are shown if it fails). With ccache, a rebuild of the same sources
# (another build type, a second checkout) takes what was compiled before.
build_project() {
    local dir="${1:-build}"
    shift || true
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        export CCACHE_BASEDIR="$PWD"
    fi
    local targets=()
    if [ -n "${BUILD_TARGETS+set}" ]; then
        targets=(--target "${BUILD_TARGETS[@]}")
    fi
    if [ -z "${BUILD_LOG:-}" ]; then
        cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
        cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
        return
    fi
    mkdir -p "$(dirname "$BUILD_LOG")"
    if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" &&
        cmake --build "$dir" -j"$(nproc)" "${targets[@]}"; } >"$BUILD_LOG" 2>&1; then
        tail -n 30 "$BUILD_LOG" >&2
        echo "The build failed; its whole output is in $BUILD_LOG" >&2
        return 1
    fi
}
