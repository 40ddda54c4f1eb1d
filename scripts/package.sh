#!/usr/bin/env bash
# Builds the Debian packages of PULSKAR-16 for the system it runs on (Debian 12 or 13) from the
# install rules (packaging/Install.cmake), and checks them with lintian:
#
#   pulskar16        the standalone application and the offline renderer (pulskar16,
#                    pulskar-render), the menu entry and icons, the man pages, the bash
#                    completion and the documents
#   pulskar16-lv2    the LV2 plug-in in /usr/lib/lv2                (Provides: lv2-plugin)
#   pulskar16-vst3   the VST3 plug-in in /usr/lib/vst3              (Provides: vst3-plugin)
#
#   scripts/package.sh [build-folder, default build]
#
# The packages land in <build-folder>/packages/. An existing build folder is reused (only what the
# packages hold is brought up to date); a missing one is configured and built first. Depends come
# from the binaries (dpkg-shlibdeps), the version from the project (CMake's project version).
# lintian reports no error, or the script fails; docs/packaging.md explains each warning left.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="$build/packages"

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
need=()
for tool in dpkg-shlibdeps:dpkg-dev lintian:lintian; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool##*:}")
done
if [ ${#need[@]} -gt 0 ]; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    scripts/install-deps.sh run
    scripts/build.sh "$build" --plugins
fi
nice -n 10 cmake --build "$build" -j"$(nproc)" --target PULSKAR16_All pulskar_render pulskar_render_man_gz

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }
arch="$(dpkg --print-architecture)"
# The date of the last commit, so the same sources give the same packages.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}"
maintainer="NORRVALE DSP <packages@norrvale.com>"

# ELF files (the programs and plug-ins), by their first four bytes.
is_elf() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ]; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"

# stage <package> <component>...: the components' files below $work/<package>, as installed in /usr.
stage() {
    local package="$1"
    shift
    local root="$work/$package"
    mkdir -p "$root"
    for component in "$@"; do
        DESTDIR="$root" cmake --install "$build" --prefix /usr --component "$component" >/dev/null
    done

    # Every package carries the copyright and a changelog in its own documents folder.
    local doc="$root/usr/share/doc/$package"
    mkdir -p "$doc"
    cp debian/copyright "$doc/copyright"
    {
        echo "$package ($version) unstable; urgency=medium"
        echo
        echo "  * PULSKAR-16 $version."
        echo
        echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
    } | gzip -9 -n > "$doc/changelog.gz"

    # Installed as Debian installs: no debugging symbols, shared objects not executable, plain
    # permissions, every time stamp the commit's.
    while IFS= read -r -d '' f; do
        is_elf "$f" || continue
        strip --strip-unneeded --remove-section=.comment --remove-section=.note "$f"
        case "$f" in *.so) chmod 0644 "$f" ;; *) chmod 0755 "$f" ;; esac
    done < <(find "$root" -type f -print0)
    find "$root" -type d -exec chmod 0755 {} +
    find "$root" -type f ! -perm -u+x -exec chmod 0644 {} +
    find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# control <package> <provides> <summary> <description...>: DEBIAN/control and md5sums.
control() {
    local package="$1" provides="$2" summary="$3" description="$4" extra="${5:-}"
    local root="$work/$package"
    mkdir -p "$root/DEBIAN"

    # Depends from the ELF files, as dpkg-shlibdeps reads them (it wants a debian/control).
    local elves=()
    while IFS= read -r -d '' f; do
        is_elf "$f" && elves+=("-e$f")
    done < <(find "$root/usr" -type f -print0)
    mkdir -p "$work/shlibs-$package/debian"
    printf 'Source: pulskar16\n\nPackage: %s\nArchitecture: any\n' "$package" > "$work/shlibs-$package/debian/control"
    local depends
    depends="$(cd "$work/shlibs-$package" && dpkg-shlibdeps -O "${elves[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
    [ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies for $package" >&2; exit 1; }
    # The framework opens the X11 libraries at run time (dlopen) instead of linking them, so
    # shlibdeps cannot see them: the libraries the binaries name but do not link, by the package
    # that holds each on this system.
    local opened
    opened="$(for e in "${elves[@]}"; do
                  f="${e#-e}"
                  strings -a "$f" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u > "$work/named"
                  objdump -p "$f" | awk '$1 == "NEEDED" { print $2 }' | sort -u > "$work/linked"
                  comm -23 "$work/named" "$work/linked"
              done | sort -u)"
    for soname in $opened; do
        local holder
        holder="$( { dpkg -S "*/$soname" 2>/dev/null || true; } | { grep -v -e '-dev:' || true; } | head -n 1 | cut -d: -f1)"
        if [ -z "$holder" ]; then
            # Not installed here, so nothing the build needed (libXss, which the framework opens
            # only if it is there): left to the system.
            echo "package: $package names $soname, which no installed package holds: not a dependency" >&2
            continue
        fi
        case ", $depends, " in *", $holder,"* | *", $holder ("*) ;; *) depends="$depends, $holder" ;; esac
    done

    local size
    size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
    {
        echo "Package: $package"
        echo "Source: pulskar16"
        echo "Version: $version"
        echo "Architecture: $arch"
        echo "Maintainer: $maintainer"
        echo "Installed-Size: $size"
        echo "Depends: $depends"
        [ -n "$provides" ] && echo "Provides: $provides"
        [ -n "$extra" ] && echo "$extra"
        echo "Section: sound"
        echo "Priority: optional"
        echo "Homepage: https://norrvale.com/plugins/pulskar16"
        echo "Description: $summary"
        echo "$description" | fold -s -w 78 | sed 's/[[:space:]]*$//; s/^/ /'
    } > "$root/DEBIAN/control"
    (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
    chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
}

about="PULSKAR-16 is a monophonic percussion synthesizer laid out like an analogue percussion module: two oscillators with FM and hard sync, coloured noise and a click into a resonant ladder low-pass or state-variable high-pass, an amplifier with drive, an LFO, and a built-in 16-step, four-lane polymetric sequencer that follows the host's transport or runs free. It comes with 134 factory sounds in ten categories."

stage pulskar16 standalone doc
control pulskar16 "" "percussion synthesizer with a step sequencer (standalone)" \
    "$about
.
This package holds the standalone application (pulskar16, for JACK or ALSA) with its menu entry, and the offline renderer pulskar-render, which plays the instrument into a WAV file from the command line. The plug-ins are in pulskar16-lv2 and pulskar16-vst3." \
    "Suggests: pulskar16-lv2 | pulskar16-vst3"
stage pulskar16-lv2 lv2
control pulskar16-lv2 "lv2-plugin" "percussion synthesizer with a step sequencer (LV2 plug-in)" \
    "$about
.
This package holds the LV2 plug-in."
stage pulskar16-vst3 vst3
control pulskar16-vst3 "vst3-plugin" "percussion synthesizer with a step sequencer (VST3 plug-in)" \
    "$about
.
This package holds the VST3 plug-in."

for package in pulskar16 pulskar16-lv2 pulskar16-vst3; do
    dpkg-deb --root-owner-group -Zxz --build "$work/$package" "$out/${package}_${version}_${arch}.deb" >/dev/null
done

for deb in "$out"/*.deb; do
    echo "== $(basename "$deb")"
    dpkg-deb -f "$deb" Package Version Architecture Installed-Size Depends Provides
    dpkg-deb -c "$deb" | awk '{ print $1, $3, $6 }'
done

echo "== lintian"
lintian_log="$out/lintian.txt"
# lintian's exit code follows its own fail-on setting; errors are what fail here.
lintian --tag-display-limit 0 --display-info "$out"/*.deb > "$lintian_log" 2>&1 || true
cat "$lintian_log"
if grep -q '^E: ' "$lintian_log"; then
    echo "package: lintian reports errors" >&2
    exit 1
fi
echo "packages in $out (lintian: $(grep -c '^W: ' "$lintian_log" || true) warnings, no errors)"
