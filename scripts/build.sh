# Sourced by the scripts that build. Configures and builds the project into build/ (or $1); the
# other arguments go to cmake. With ccache, a rebuild of the same sources (another build type, a
# second checkout) takes what was compiled before.
build_project() {
    local dir="${1:-build}"
    shift || true
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        export CCACHE_BASEDIR="$PWD"
    fi
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}
