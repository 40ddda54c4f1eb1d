#!/usr/bin/env bash
# Installs the Debian packages (scripts/package.sh) on a fresh Debian system and checks them there:
# a chroot made with debootstrap from the Debian archive this machine's apt already uses.
#
#   scripts/test-packages.sh <bookworm|trixie> <build-folder> [chroot folder] [--keep]
#
# The build folder is the one the packages were made from (its packages/ folder holds them); its
# host tests (tests/host) are run against the installed plug-ins. In the chroot:
#   1. apt-get install ./pulskar16*.deb, the dependencies coming from the archive
#   2. lv2ls lists the instrument; the VST3 host test loads /usr/lib/vst3/PULSKAR-16.vst3 and the
#      LV2 host test /usr/lib/lv2/PULSKAR-16.lv2 (under Xvfb)
#   3. pulskar-render --preset Snare --one-shot writes a WAV, found on the PATH; --version and
#      --list-presets answer, and the installed bash completion completes a preset and an option
#   4. desktop-file-validate passes the menu entry; man shows both pages
#   5. apt-get purge removes every file the packages installed (dpkg -L before, the file system
#      after)
# Needs root. The chroot (default /var/tmp/pulskar-packages-<system>) is made anew unless --keep is
# given and it exists; the mounts are always undone on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
system=""
build=""
root=""
keep=0
for arg in "$@"; do
    case "$arg" in
        --keep) keep=1 ;;
        *)
            if [ -z "$system" ]; then system="$arg"
            elif [ -z "$build" ]; then build="$arg"
            else root="$arg"; fi
            ;;
    esac
done
case "$system" in
    bookworm | trixie) ;;
    *) echo "usage: $0 <bookworm|trixie> <build-folder> [chroot folder] [--keep]" >&2; exit 2 ;;
esac
[ -n "$build" ] || { echo "test-packages: no build folder given" >&2; exit 2; }
root="${root:-/var/tmp/pulskar-packages-$system}"
build="$(cd "$build" && pwd)"
debs=("$build"/packages/pulskar16*.deb)
[ -f "${debs[0]}" ] || { echo "test-packages: no packages in $build/packages (run scripts/package.sh)" >&2; exit 2; }
vst3_host="$build/tests/host/pulskar_vst3_host_tests_artefacts/RelWithDebInfo/pulskar_vst3_host_tests"
lv2_host="$build/tests/host/pulskar_lv2_host"
for program in "$vst3_host" "$lv2_host"; do
    [ -x "$program" ] || { echo "test-packages: $program is missing (build the host tests)" >&2; exit 2; }
done

. scripts/chroot-setup.sh
started=$(date +%s)
chroot_prepare test-packages "$system" "$root" "$keep" 1

# What the check brings in: the packages and the two host programs.
$SUDO rm -rf "$root/check"
$SUDO mkdir -p "$root/check"
$SUDO cp "${debs[@]}" "$vst3_host" "$lv2_host" "$root/check/"

inside() {
    $SUDO chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        TERM=dumb DEBIAN_FRONTEND=noninteractive /bin/bash -c "set -euo pipefail; cd /check && $1"
}
step() { echo; echo "== $system: $*"; }

step "the tools of the check (installed before the packages, so they bring nothing the packages need)"
inside "apt-get update -qq && apt-get install -y -qq --no-install-recommends lilv-utils desktop-file-utils man-db \
    xvfb xauth >/dev/null && echo ok"
made=$(date +%s)

step "apt-get install ./pulskar16*.deb"
inside "apt-get install -y --no-install-recommends ./pulskar16*.deb 2>&1 | grep -v '^\(Reading\|Building\|Selecting\|Preparing\|Unpacking\)' || true
        dpkg-query -W -f='\${Package} \${Version} \${Status}\n' pulskar16 pulskar16-lv2 pulskar16-vst3"
inside "for p in pulskar16 pulskar16-lv2 pulskar16-vst3; do dpkg-query -W -f='\${Status}' \$p | grep -q 'install ok installed'; done"
inside "for p in pulskar16 pulskar16-lv2 pulskar16-vst3; do dpkg -L \$p; done | sort -u > /check/installed.txt; wc -l < /check/installed.txt"

step "lv2ls"
inside "lv2ls | tee /check/lv2ls.txt; grep -qx 'https://norrvale.com/plugins/pulskar16' /check/lv2ls.txt"

step "LV2 host test on /usr/lib/lv2/PULSKAR-16.lv2"
inside "mkdir -p /tmp/lv2 && TMPDIR=/tmp/lv2 ./pulskar_lv2_host /usr/lib/lv2/PULSKAR-16.lv2 https://norrvale.com/plugins/pulskar16"

step "VST3 host test on /usr/lib/vst3/PULSKAR-16.vst3"
inside "PULSKAR_VST3_BUNDLE=/usr/lib/vst3/PULSKAR-16.vst3 xvfb-run -a -s '-screen 0 1920x1200x24 -noreset' \
    ./pulskar_vst3_host_tests --gtest_brief=1 2>&1 | tail -n 25; exit \${PIPESTATUS[0]}"

step "pulskar-render from the PATH"
inside "command -v pulskar-render; pulskar-render --version
        mkdir -p /tmp/render && cd /tmp/render && pulskar-render --preset Snare --one-shot
        test -s /tmp/render/pulskar16-demo.wav && head -c 4 /tmp/render/pulskar16-demo.wav | grep -q RIFF && ls -l /tmp/render
        pulskar-render --list-presets Snare
        # A completion runs in the interactive shell, without -e and -u.
        bash -c 'source /usr/share/bash-completion/completions/pulskar-render
            COMP_WORDS=(pulskar-render --preset Closed); COMP_CWORD=2; _pulskar_render 2>/dev/null; preset=\"\${COMPREPLY[*]}\"
            COMP_WORDS=(pulskar-render --one); COMP_CWORD=1; _pulskar_render 2>/dev/null; option=\"\${COMPREPLY[*]}\"
            echo \"completion of --preset Closed: \$preset; of --one: \$option\"
            [ \"\$preset\" = \"Closed HH\" ] && [ \"\$option\" = --one-shot ]'"

step "desktop-file-validate"
inside "desktop-file-validate /usr/share/applications/pulskar16.desktop && echo valid
        ls /usr/share/icons/hicolor/*/apps/pulskar16.*"

step "man pulskar-render"
inside "MANWIDTH=100 man -P cat pulskar-render | tee /check/pulskar-render.txt | head -n 12
        grep -q -- '--one-shot' /check/pulskar-render.txt
        MANWIDTH=100 man -P cat pulskar16 | head -n 6"

step "apt-get purge"
inside "apt-get purge -y pulskar16 pulskar16-lv2 pulskar16-vst3 2>&1 | grep -i 'remov\|purg' || true
        left=0
        while IFS= read -r path; do
            [ \"\$path\" = /. ] && continue
            [ -e \"\$path\" ] || [ -L \"\$path\" ] || continue
            # A folder other packages own too (/usr/bin, /usr/share/doc ...) stays.
            if [ -d \"\$path\" ] && [ ! -L \"\$path\" ] && dpkg-query -S \"\$path\" >/dev/null 2>&1; then continue; fi
            echo \"left behind: \$path\"; left=\$((left + 1))
        done < /check/installed.txt
        echo \"\$(wc -l < /check/installed.txt) paths installed, \$left left after the purge\"
        test \$left -eq 0"
finished=$(date +%s)
echo
echo "packages on $system: chroot $((made - started)) s, checks $((finished - made)) s: all passed"
