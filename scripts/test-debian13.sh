#!/usr/bin/env bash
# Builds and tests the instrument on Debian 13 ("trixie", JUCE 8) from a Debian 12 machine: makes a
# fresh trixie chroot with debootstrap from the Debian archive this machine's apt already uses, copies
# the checkout into it and runs README's run command there, then the normal test suite under Xvfb
# (scripts/test.sh --quick: every ctest test and the standalone walkthrough; no sanitizer builds).
#
#   scripts/test-debian13.sh [chroot folder, default /var/tmp/pulskar-trixie] [--keep]
#
# Needs root (debootstrap, chroot, mounts). The chroot is made anew each time unless --keep is given
# and it already exists; the mounts are always undone on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
root="/var/tmp/pulskar-trixie"
keep=0
for arg in "$@"; do
    case "$arg" in
        --keep) keep=1 ;;
        *) root="$arg" ;;
    esac
done

. scripts/chroot-setup.sh
started=$(date +%s)
chroot_prepare test-debian13 trixie "$root" "$keep"
made=$chroot_made

# The checkout as git sees it (tracked and untracked files that are not ignored), without build
# folders: the chroot builds from sources alone, as a fresh clone would.
$SUDO rm -rf "$root/src"
$SUDO mkdir -p "$root/src/pulskar16"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | $SUDO tar -xf - -C "$root/src/pulskar16"

inside() {
    $SUDO chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        TERM=dumb DEBIAN_FRONTEND=noninteractive /bin/bash -c "cd /src/pulskar16 && $1"
}

# Inside, the two commands install everything they need themselves, as on a fresh machine.
inside "scripts/run.sh"
ran=$(date +%s)
inside "scripts/test.sh --quick"
# The Debian packages from that build (scripts/test-packages.sh installs them in a fresh chroot).
inside "scripts/package.sh build"
finished=$(date +%s)

echo "debian 13: chroot $((made - started)) s, run command $((ran - made)) s, tests $((finished - ran)) s"
