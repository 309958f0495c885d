#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing, then configures and
# builds into the given folder. Sourced by run.sh and test.sh.
set -euo pipefail

LUMORA_PACKAGES=(
    cmake ninja-build g++ lld pkg-config clang-format
    qt6-base-dev qt6-image-formats-plugins libqscintilla2-qt6-dev libcurl4-openssl-dev libxcb1-dev libfontconfig-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core fonts-stix
    xvfb xauth util-linux xdotool
    poppler-utils qpdf
    qt6-translations-l10n
    cmark-gfm
    librsvg2-bin imagemagick
)
# Only fuzz.sh needs these: clang's libFuzzer and sanitizer runtimes.
LUMORA_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# lumora_install_packages PACKAGE...: installs those of the packages that are missing. The package lists
# are refreshed only when a package is unknown to them.
lumora_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    for package in "${missing[@]}"; do
        if ! apt-cache show "$package" >/dev/null 2>&1; then
            $sudo apt-get update -qq
            break
        fi
    done
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

lumora_install_missing() {
    lumora_install_packages "${LUMORA_PACKAGES[@]}"
}

# lumora_build BUILD_DIR [cmake options...]
lumora_build() {
    local dir="$1"
    shift
    cmake -S "$LUMORA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}
