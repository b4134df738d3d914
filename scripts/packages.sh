# Sourced by the scripts: installs the Debian packages that are missing, and nothing else.
# It speaks on stderr only, so a script's stdout stays its own.

# Installs whichever of the named packages are missing; fails, naming them, when it cannot.
ensure_packages() {
    local missing=() package listed
    # One dpkg-query for all (one a package cost a cached run half a second). It exits 1 when
    # any package is unknown, which is the usual case here, not a failure.
    listed="$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true)"
    listed="$(awk '$2 " " $3 " " $4 == "install ok installed" { print $1 }' <<<"$listed")"
    for package in "$@"; do
        [[ $'\n'"$listed"$'\n' == *$'\n'"$package"$'\n'* ]] || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing ${#missing[@]} missing packages: ${missing[*]}" >&2
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null ||
            { echo "Cannot install ${missing[*]}: not root and no sudo" >&2; return 1; }
        sudo=(sudo)
    fi
    local log started=$SECONDS
    log="$(mktemp "${TMPDIR:-/tmp}/pyrmeld-apt.XXXXXX")"
    if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$log" 2>&1 ||
        ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
        tail -n 20 "$log" >&2
        rm -f "$log"
        echo "Could not install ${missing[*]} (apt-get failed, its last lines above)" >&2
        return 1
    fi
    rm -f "$log"
    echo "Installed ${#missing[@]} packages in $((SECONDS - started)) s" >&2
}

BUILD_PACKAGES=(cmake make g++ ccache pkg-config qt6-base-dev qt6-base-private-dev qt6-translations-l10n libqcustomplot-dev libgtest-dev libgmock-dev fonts-liberation fonts-dejavu-core)
# The tests read the service protocol back from its PDF, and reach a heater on the network through
# ser2net.
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" poppler-utils ser2net)
