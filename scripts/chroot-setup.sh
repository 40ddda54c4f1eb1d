# A fresh Debian system to test in, shared by scripts/test-debian13.sh and scripts/test-packages.sh
# (sourced, not run): a chroot made with debootstrap from the Debian archive this machine's apt
# already uses (read from apt's configuration each time, never written down), with /proc, /sys and
# /dev mounted while the calling script runs.
#
#   chroot_prepare WHO SYSTEM ROOT KEEP [QUIET]
#     WHO     the calling script's name in messages
#     SYSTEM  the release to make (bookworm, trixie)
#     ROOT    the chroot's folder, made anew unless KEEP is 1 and a system is already there
#     QUIET   1: debootstrap's own output is not shown
# Sets chroot_made to the time the system was ready (before the mounts). The mounts are undone
# when the calling script exits, however it exits. Needs root (or sudo).

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

chroot_mounted=()
chroot_unmount() {
    for ((i = ${#chroot_mounted[@]} - 1; i >= 0; i--)); do
        $SUDO umount -l "${chroot_mounted[$i]}" 2>/dev/null || true
    done
}

# The first Debian (not security) address in apt's configuration, in either the deb822 form
# (URIs:) or the one-line form.
chroot_debian_archive() {
    { cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs:[[:space:]]*//p' | tr ' ' '\n' || true
      cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; break } }' || true
    } | { grep -v -e security -e '^$' || true; } | { grep -i debian || true; } | head -n 1
}

chroot_prepare() {
    local who="$1" system="$2" root="$3" keep="$4" quiet="${5:-0}"
    local archive
    archive="$(chroot_debian_archive)"
    if [ -z "$archive" ]; then
        echo "$who: no Debian archive found in apt's configuration" >&2
        exit 2
    fi
    if ! command -v debootstrap >/dev/null; then
        $SUDO apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends debootstrap
    fi

    trap chroot_unmount EXIT
    if [ "$keep" -eq 0 ] || [ ! -x "$root/usr/bin/apt-get" ]; then
        $SUDO rm -rf "$root"
        if [ "$quiet" -eq 1 ]; then
            $SUDO debootstrap --variant=minbase "$system" "$root" "$archive" >/dev/null
        else
            $SUDO debootstrap --variant=minbase "$system" "$root" "$archive"
        fi
        echo "deb $archive $system main" | $SUDO tee "$root/etc/apt/sources.list" >/dev/null
    fi
    chroot_made=$(date +%s)

    local fs
    for fs in proc sys dev dev/pts; do
        $SUDO mkdir -p "$root/$fs"
        case "$fs" in
            proc) $SUDO mount -t proc proc "$root/proc" ;;
            sys) $SUDO mount -t sysfs sys "$root/sys" ;;
            *) $SUDO mount --bind "/$fs" "$root/$fs" ;;
        esac
        chroot_mounted+=("$root/$fs")
    done
    $SUDO cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
}
