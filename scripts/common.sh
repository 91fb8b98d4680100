# Shared by scripts/run, scripts/test and scripts/bench: packages and the build.
# shellcheck shell=bash

DZ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DZ_BUILD=${DZ_BUILD:-"$DZ_ROOT/../.build-$(basename "$DZ_ROOT")"}

DZ_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-declarative-dev qt6-serialport-dev qt6-websockets-dev qt6-l10n-tools
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
    qml6-module-qtqml-workerscript qml6-module-qt-labs-platform qml6-module-qttest
    qml6-module-qt-labs-folderlistmodel
    portaudio19-dev libopus-dev liblog4cplus-dev libmsgpack-cxx-dev libjemalloc-dev
    libgtest-dev libgmock-dev libbenchmark-dev qtkeychain-qt6-dev
    fonts-freefont-otf fonts-inconsolata librsvg2-bin imagemagick libqt6svg6
    xvfb xauth x11-utils socat
    libhamlib-utils jackd2 libasound2-plugins alsa-utils sox
)

dz_install_packages() {
    local missing=()
    local pkg
    for pkg in "${DZ_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

dz_build() {
    local type=${1:-RelWithDebInfo}
    cmake -S "$DZ_ROOT" -B "$DZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
    cmake --build "$DZ_BUILD" -j"$(nproc)"
}
