#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian 12 or 13 machine, with apt-get.
#   scripts/install-deps.sh [run|test]
#     run   the compiler, the framework and the libraries the plug-ins and the renderer build with
#     test  (the default) all of that, and what the tests, sanitizer builds, arm64 check and
#           generators need besides
#
# Package names that differ between releases are written as alternatives ("a|b"); the first one
# this system's apt knows is taken. Compiler runtimes go through Debian's version-free names
# (clang, llvm, libclang-rt-dev), which follow each release's default LLVM.
set -euo pipefail
mode="${1:-test}"
case "$mode" in
    run | test) ;;
    *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

run_packages=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev
    libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev "libgl-dev|libgl1-mesa-dev"
    libexpat1-dev
)
test_packages=(
    git libgtest-dev libebur128-dev
    liblilv-dev lilv-utils lv2-dev
    xvfb xauth x11-utils imagemagick xdotool
    clang llvm libclang-rt-dev
    g++-aarch64-linux-gnu "qemu-user|qemu-user-static"
    python3 python3-pil python3-numpy fonts-dejavu-core fonts-dejavu-extra
)
wanted=("${run_packages[@]}")
[ "$mode" = test ] && wanted+=("${test_packages[@]}")

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
known() { [ -n "$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p' | grep -v '(none)')" ]; }

# A fresh machine (or chroot) may not have read its package lists yet.
updated=0
update_once() {
    if [ "$updated" -eq 0 ]; then
        $SUDO apt-get update -qq
        updated=1
    fi
}

missing=()
for entry in "${wanted[@]}"; do
    IFS='|' read -r -a choices <<<"$entry"
    chosen=""
    for p in "${choices[@]}"; do
        if installed "$p"; then chosen="-"; break; fi
    done
    [ -n "$chosen" ] && continue
    for p in "${choices[@]}"; do
        known "$p" || update_once
        if known "$p"; then chosen="$p"; break; fi
    done
    if [ -z "$chosen" ]; then
        echo "install-deps: this system offers none of: ${choices[*]}" >&2
        exit 1
    fi
    missing+=("$chosen")
done

if [ ${#missing[@]} -gt 0 ]; then
    update_once
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
