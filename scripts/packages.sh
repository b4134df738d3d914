# Sourced by the scripts: installs the Debian packages that are missing, and nothing else.
ensure_packages() {
    local missing=()
    local package installed
    # One dpkg-query for all: one a package cost a cached run half a second.
    installed="$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null |
        awk '$2 " " $3 " " $4 == "install ok installed" { print $1 }')"
    for package in "$@"; do
        [[ $'\n'"$installed"$'\n' == *$'\n'"$package"$'\n'* ]] || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq &&
        $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-translations-l10n libqcustomplot-dev libgtest-dev libgmock-dev fonts-liberation fonts-dejavu-core)
