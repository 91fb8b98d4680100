# Shared by scripts/run, scripts/test and scripts/bench: packages and the build.
# shellcheck shell=bash

DZ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DZ_BUILD=${DZ_BUILD:-"$DZ_ROOT/../.build-$(basename "$DZ_ROOT")"}

DZ_PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-declarative-dev qt6-serialport-dev qt6-websockets-dev
    qt6-l10n-tools                      # lrelease
    qt6-translations-l10n               # the toolkit's own texts in the panel's languages
    portaudio19-dev libopus-dev liblog4cplus-dev libmsgpack-cxx-dev libjemalloc-dev
    qtkeychain-qt6-dev libsecret-1-0    # the keychain loads libsecret at run time
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-freefont-otf fonts-inconsolata # embedded into the program
    librsvg2-bin imagemagick            # rsvg-convert and convert draw the icons; import takes screenshots
    # QML modules at run time (no -dev package pulls them in)
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
    qml6-module-qt-labs-platform qml6-module-qttest
    qml6-module-qt-labs-folderlistmodel libqt6svg6            # the log dialog's folder list; SVG icons
    libgl1-mesa-dri
    # headless runs and tests: virtual display, private session bus with a secret service, serial pairs
    xvfb xauth x11-utils xdotool dbus-bin dbus-daemon gnome-keyring socat
    # sound and radio peers of the tests
    libhamlib-utils jackd2 libasound2-plugins alsa-utils sox
    # the Debian package (CPack's dependency list) and the desktop's validators of its files
    dpkg-dev file desktop-file-utils appstream
)

# Only for scripts/fuzz: clang with libFuzzer.
DZ_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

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

# dz_build [BUILD_TYPE [TARGET...]]: configures and builds into $DZ_BUILD (everything by default).
dz_build() {
    local type=${1:-RelWithDebInfo}
    shift || true
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    local extra=()
    [ -n "${DZ_CMAKE_ARGS:-}" ] && read -r -a extra <<<"$DZ_CMAKE_ARGS"
    cmake -S "$DZ_ROOT" -B "$DZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${extra[@]}" >/dev/null
    cmake --build "$DZ_BUILD" -j"$(dz_jobs)" "${targets[@]}"
}

# How the sanitizer builds report: every finding fails the program that made it. The
# suppressions name system libraries only (tests/sanitizers, and tests/tsan.supp for the test
# framework's own thread and Qt's hand-over of queued calls; each entry with its reason).
dz_sanitizer_environment() {
    local supp="$DZ_ROOT/tests/sanitizers"
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0:check_initialization_order=1:strict_init_order=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
    # die_after_fork=0: QProcess starts a program through a clone that shares the parent's memory
    # until the child execs; the thread sanitizer takes that for a fork of a threaded process and
    # kills the parent when it next starts a thread, though the child ran nothing but exec.
    # ignore_noninstrumented_modules=1: the system's Qt is not instrumented, and its threads (the
    # QML type loader's, for one) hand blocks to each other under Qt's own futex-based locks, which
    # the sanitizer cannot see; the copies and frees that Qt's code makes through the C library
    # are not judged. Every access our own code makes still is.
    export TSAN_OPTIONS="suppressions=$DZ_ROOT/tests/tsan.supp:print_suppressions=0:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1"
    # The test framework's watchdog ends a test function after five minutes; the sanitized
    # program runs several times slower (tests/SanitizerSlowdown.h), so the watchdog waits five
    # times as long. A flood of datagrams that takes the ordinary build a minute is no hang there.
    export QTEST_FUNCTION_TIMEOUT=1500000
}

# One compile job per core; DZ_JOBS overrides.
dz_jobs() {
    echo "${DZ_JOBS:-$(nproc)}"
}
