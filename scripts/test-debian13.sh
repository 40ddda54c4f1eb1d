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

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# The archive: the first Debian (not security) address in apt's configuration, in either the
# deb822 form (URIs:) or the one-line form.
archive="$(
    { cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs:[[:space:]]*//p' | tr ' ' '\n' || true
      cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; break } }' || true
    } | { grep -v -e security -e '^$' || true; } | { grep -i debian || true; } | head -n 1
)"
if [ -z "$archive" ]; then
    echo "test-debian13: no Debian archive found in apt's configuration" >&2
    exit 2
fi

if ! command -v debootstrap >/dev/null; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends debootstrap
fi

mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        $SUDO umount -l "${mounted[$i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT

started=$(date +%s)
if [ "$keep" -eq 0 ] || [ ! -x "$root/usr/bin/apt-get" ]; then
    $SUDO rm -rf "$root"
    $SUDO debootstrap --variant=minbase trixie "$root" "$archive"
    echo "deb $archive trixie main" | $SUDO tee "$root/etc/apt/sources.list" >/dev/null
fi
made=$(date +%s)

for fs in proc sys dev dev/pts; do
    $SUDO mkdir -p "$root/$fs"
    case "$fs" in
        proc) $SUDO mount -t proc proc "$root/proc" ;;
        sys) $SUDO mount -t sysfs sys "$root/sys" ;;
        *) $SUDO mount --bind "/$fs" "$root/$fs" ;;
    esac
    mounted+=("$root/$fs")
done
$SUDO cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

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
