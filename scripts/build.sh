# Sourced by the scripts that build. Configures and builds the project into build/ (or $1); the
# other arguments go to cmake.
build_project() {
    local dir="${1:-build}"
    shift || true
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null &&
        cmake --build "$dir" -j"$(nproc)"
}
