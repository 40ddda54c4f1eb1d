#!/usr/bin/env bash
# Plays the standalone PULSKAR-16 under a virtual display the way a musician would: opens the
# preset box, steps through presets with ">" and "<", saves a user preset through the save
# dialog, finds it in the preset browser and deletes it there, then drives the browser by the
# keyboard alone (search, Down, Return, Escape). Then it drags the pattern (MIDI) and the sound
# (WAV) out of the panel and reads the file each drag offers from the drag's X selection, and
# mutates the sound and takes it back with undo. Checks the preset files on disk and the screen
# after each step and leaves three screenshots (the preset menu, the browser and the panel).
#
#   tests/gui/standalone_walkthrough.sh [standalone binary] [screenshot folder]
#
# Needs Xvfb, xdotool and ImageMagick (scripts/install-deps.sh). Runs with a private HOME and
# temporary folder, so the real user's presets and files are never touched.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
app="${1:-$root/build/PULSKAR16_artefacts/RelWithDebInfo/Standalone/PULSKAR-16}"
shots="${2:-$root/docs}"
[ -x "$app" ] || { echo "no standalone binary at $app" >&2; exit 2; }
mkdir -p "$shots"

work="$(mktemp -d)"
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"

display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
app_pid=""
cleanup()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 100); do
    window="$(xdotool search --onlyvisible --name 'PULSKAR-16' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "the standalone window did not appear" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 1.5

# The editor fills the window inside its resize border (4 pixels without a window manager) and
# below the standalone's title strip; it keeps the panel's aspect ratio.
border="${WALKTHROUGH_BORDER:-4}"
eval "$(xdotool getwindowgeometry --shell "$window")"
win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
ed_w=$(( win_w - 2 * border ))
ed_h=$(( (ed_w * 946 + 831) / 1662 ))
ed_x=$(( win_x + border ))
ed_y=$(( win_y + win_h - border - ed_h ))
echo "window ${win_w}x${win_h} at $win_x,$win_y; editor ${ed_w}x${ed_h} at $ed_x,$ed_y"

# Panel coordinates (pixels of the 1662 x 946 artwork) to screen coordinates.
px() { awk -v v="$1" -v w="$ed_w" -v o="$ed_x" 'BEGIN { printf "%d", o + v * w / 1662 + 0.5 }'; }
py() { awk -v v="$1" -v h="$ed_h" -v o="$ed_y" 'BEGIN { printf "%d", o + v * h / 946 + 0.5 }'; }
click_panel() { xdotool mousemove "$(px "$1")" "$(py "$2")" click 1; sleep "${3:-0.4}"; }
# The centre (or with "rect", x y w h) of a control's place, from the layout the panel is drawn from.
place()
{
    /usr/bin/python3 - "$root" "$1" "${2:-centre}" <<'PY'
import sys
sys.path.insert(0, sys.argv[1] + "/tools/artwork")
import panel_layout
x, y, w, h = dict(panel_layout.hit_rects())[sys.argv[2]]
print(*((x + w / 2, y + h / 2) if sys.argv[3] == "centre" else (x, y, w, h)))
PY
}
click_screen() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.4}"; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.3; }
# A screenshot that cannot be taken stops the walkthrough, wherever it is asked for.
shot()
{
    import -window root "$work/screen.png" || fail "could not take a screenshot"
    convert "$work/screen.png" -crop "$1" +repage "$2" || fail "could not cut $1 out of the screenshot"
}

user_folder() { find "$HOME" -type d -path '*Presets/User' 2>/dev/null | head -n1; }
user_presets() { local f; f="$(user_folder)"; [ -n "$f" ] && ls "$f" 2>/dev/null | grep '\.pk16$' || true; }
factory_count() { find "$HOME" -path '*Presets/Factory/*.pk16' | wc -l; }

fail() { echo "FAIL: $*" >&2; exit 1; }

# True when two pictures differ, false when they are alike; a comparison that cannot be made (a
# missing or unreadable picture, or two sizes) stops the walkthrough instead of counting as either.
changed()
{
    local out status=0
    out="$(compare -metric AE "$1" "$2" null: 2>&1)" || status=$?
    case "$status" in
        0) return 1 ;;
        1) return 0 ;;
        *) fail "could not compare $1 with $2: $out" ;;
    esac
}
# Shots of a region into OUT until it differs from (or, with "same", equals) REFERENCE, for up to
# five seconds: on a loaded machine the app may take longer than a fixed pause to repaint.
shot_until() # REGION REFERENCE OUT [same]
{
    for _ in $(seq 25); do
        shot "$1" "$3"
        if [ "${4:-}" = same ]; then changed "$2" "$3" || return 0; else changed "$2" "$3" && return 0; fi
        sleep 0.2
    done
    return 1
}
# A shot of a region once it has stopped changing (two shots in a row alike), into OUT.
settled() # REGION OUT
{
    shot "$1" "$2"
    for _ in $(seq 25); do
        sleep 0.2
        shot "$1" "$work/settling.png"
        changed "$2" "$work/settling.png" || return 0
        cp "$work/settling.png" "$2"
    done
    return 1
}
# What the window system's clipboard holds (the app answers for it while it owns it).
clipboard() { /usr/bin/python3 "$here/read_selection.py" CLIPBOARD UTF8_STRING 2>/dev/null | head -n1 | tr -d '\r' || true; }
read -r pw_x pw_y pw_w pw_h <<< "$(place presetBox rect)"
preset_window="$(( $(px "$pw_w") - $(px 0) ))x$(( $(py "$pw_h") - $(py 0) ))+$(px "$pw_x")+$(py "$pw_y")"

compiled_count="$(find "$root/resources/presets" -name '*.pk16' | wc -l)"
[ "$(factory_count)" -eq "$compiled_count" ] || fail "the factory folder does not hold the $compiled_count presets"

# 1. The preset box: a click on the display window opens the list of every preset.
click_panel $(place presetBox) 0.8
shot "${win_w}x${win_h}+${win_x}+${win_y}" "$shots/screenshot-preset-menu.png"
key Escape
sleep 0.4

# 2. Step through the factory presets: three times ">", once "<" (Init -> Acid Bass -> Acid Line ->
# Agogo High -> Acid Line). Each step shows another name; "<" shows the one shown two steps before.
settled "$preset_window" "$work/preset-0.png"
for n in 1 2 3; do
    click_panel $(place nextPreset) 0.1
    shot_until "$preset_window" "$work/preset-$(( n - 1 )).png" "$work/preset-$n.png" || fail "\">\" number $n did not change the preset shown"
    settled "$preset_window" "$work/preset-$n.png"
done
changed "$work/preset-0.png" "$work/preset-2.png" || fail "two steps with \">\" came back to the first preset"
click_panel $(place prevPreset) 0.1
shot_until "$preset_window" "$work/preset-2.png" "$work/preset-4.png" same || fail "\"<\" did not go back to the preset shown before"

# 3. SAVE: the save window asks for the new preset's name (its field holds the keyboard, with a
# suggested name selected); type a new name and confirm.
click_panel $(place savePreset) 1.5
dialog="$(xdotool search --onlyvisible --name 'Save PULSKAR-16 Preset' 2>/dev/null | head -n1 || true)"
[ -n "${WALKTHROUGH_DEBUG:-}" ] && import -window root "$shots/debug-save-dialog.png"
[ -n "$dialog" ] || fail "the save dialog did not open"
xdotool windowfocus "$dialog" 2>/dev/null || true
sleep 0.3
key ctrl+a
# The name it suggests is the preset on show: the steps above ended on "Acid Line".
key ctrl+c
suggested="$(clipboard)"
[[ "$suggested" == "Acid Line"* ]] || fail "the save dialog suggests \"$suggested\", not the preset on show (Acid Line)"
echo "stepped to: $suggested"
key ctrl+a
xdotool type --delay 40 "Walkthrough Kick"
sleep 0.3
key Return
for _ in $(seq 25); do user_presets | grep -qx 'Walkthrough Kick.pk16' && break; sleep 0.2; done
user_presets | grep -qx 'Walkthrough Kick.pk16' || fail "the saved preset is not in the user folder ($(user_presets))"
echo "saved: $(user_presets | tr '\n' ' ')"

# 4. The browser: "Browse Presets..." is the first item of the preset box's pop-up window, at its
# top while INIT is the current sound (with another sound current, the long list opens scrolled to
# it).
click_panel $(place initPreset) 0.5
# The panel where the browser's card will lie, before the browser opens (the pointer stays on INIT).
card="620x430+$(( ed_x + ed_w / 2 - 310 ))+$(( ed_y + ed_h / 2 - 215 ))"
settled "$card" "$work/no-browser.png" || fail "the panel did not come to rest before the browser opened"
before="$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)"
click_panel $(place presetBox) 0.8
popup="$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name '' 2>/dev/null | sort) | head -n1)"
[ -n "$popup" ] || fail "the preset list did not open"
eval "$(xdotool getwindowgeometry --shell "$popup")"
click_screen $(( X + 80 )) $(( Y + 16 )) 0.8
# The card is 620 x 430, centred in the editor; bands relative to its content origin (x0, y0).
x0=$(( ed_x + ed_w / 2 - 310 + 18 ))
y0=$(( ed_y + ed_h / 2 - 215 + 12 ))
# Click the first row, then End: the list scrolls to the new user preset.
click_screen $(( x0 + 200 )) $(( y0 + 188 + 13 ))
key End
sleep 0.4
shot "${ed_w}x${ed_h}+${ed_x}+${ed_y}" "$shots/screenshot-browser.png"

# USER filter, then search for the new preset and select its row.
click_screen $(( x0 + 418 + 80 )) $(( y0 + 74 + 15 ))
click_screen $(( x0 + 76 + 200 )) $(( y0 + 37 + 14 ))
xdotool type --delay 40 "walk"
sleep 0.6
click_screen $(( x0 + 200 )) $(( y0 + 188 + 13 ))

# DELETE, then confirm the question with Return.
click_screen $(( x0 + 388 + 98 )) $(( y0 + 372 + 17 )) 0.8
question="$(xdotool search --onlyvisible --name 'Delete Preset' 2>/dev/null | head -n1 || true)"
[ -n "${WALKTHROUGH_DEBUG:-}" ] && import -window root "$shots/debug-delete-question.png"
[ -n "$question" ] && xdotool windowfocus "$question" 2>/dev/null || true
key Return
sleep 0.8
if user_presets | grep -qx 'Walkthrough Kick.pk16'; then fail "the preset was not deleted"; fi

# 5. The keyboard alone: the search takes typing wherever the focus is, Down moves into the list,
# Return loads the row, Escape closes the browser. Each step must change what the screen shows.
# Without a window manager nobody hands the window the focus back after the question closed.
# The focus starts on the list (a click on its first row); everything after it is keys.
xdotool windowfocus "$window" 2>/dev/null || true
click_screen $(( x0 + 130 + 80 )) $(( y0 + 74 + 15 ))   # ALL
click_screen $(( x0 + 200 )) $(( y0 + 188 + 13 ))
key BackSpace BackSpace BackSpace BackSpace
settled "$card" "$work/unsearched.png" || fail "the browser did not come to rest"
xdotool type --delay 40 "snare"
shot_until "$card" "$work/unsearched.png" "$work/searched.png" || fail "typing did not search"
# The preset shown is compared with the one before Down: when the search has not selected the row
# Down lands on, Down itself tries it, and the preset strip may show it before Return does.
shot "$preset_window" "$work/before-load.png"
key Down
sleep 0.3
key Return
shot_until "$preset_window" "$work/before-load.png" "$work/after-load.png" || fail "Return in the browser's list did not load the preset"
# The card as Down and Return left it: only Escape changes it now.
settled "$card" "$work/loaded.png" || fail "the browser did not come to rest after Return"
key Escape
shot_until "$card" "$work/loaded.png" "$work/closed.png" || fail "Escape did not close the browser"
# Closed, the card shows the panel again: with INIT loaded (the pointer back on it) the place is as
# it was before the browser opened, to the pixel.
click_panel $(place initPreset) 0.5
shot_until "$card" "$work/no-browser.png" "$work/closed-init.png" same \
    || fail "Escape did not close the browser: the card's place does not show the panel as before the browser opened"
echo "keyboard: searched, loaded with Return, closed with Escape"

# 6. The drag sources. A press on the cap and a move start the drag; while it lasts the window
# owns the drag's selection, which names the file on offer (no program takes the drop here).
offered_file()
{
    local uri=""
    for _ in $(seq 30); do
        uri="$(/usr/bin/python3 "$here/read_selection.py" XdndSelection text/uri-list 2>/dev/null | head -n1 | tr -d '\r' || true)"
        [ -n "$uri" ] && break
        sleep 0.2
    done
    echo "${uri#file://}"
}
drag_out()
{
    xdotool mousemove "$(px "$1")" "$(py "$2")"
    sleep 0.3
    xdotool mousedown 1
    sleep 0.8
    for dx in 6 12 24 48 80; do xdotool mousemove "$(( $(px "$1") + dx ))" "$(py "$2")"; sleep 0.15; done
    sleep 0.5
}
drop_nowhere() { xdotool mouseup 1; sleep 0.5; }
drag_folder="$TMPDIR/PULSKAR-16 Drag"

drag_out $(place patternDrag)
midi_file="$(offered_file)"
drop_nowhere
[ -n "$midi_file" ] || fail "the MIDI drag offered no file"
[ "$(dirname "$midi_file")" = "$drag_folder" ] || fail "the MIDI drag offered $midi_file, outside the drag folder"
[ -f "$midi_file" ] || fail "the offered MIDI file $midi_file does not exist"
[ "$(head -c 4 "$midi_file")" = "MThd" ] || fail "the offered MIDI file is no MIDI file"
[ "$(od -A n -t u1 -j 12 -N 2 "$midi_file" | tr -s ' ')" = " 1 224" ] || fail "the offered MIDI file does not count 480 ticks to the quarter note"
echo "MIDI drag offered: $midi_file ($(stat -c %s "$midi_file") bytes)"

drag_out $(place soundDrag)
wav_file="$(offered_file)"
drop_nowhere
[ -n "$wav_file" ] || fail "the WAV drag offered no file"
[ "$(dirname "$wav_file")" = "$drag_folder" ] || fail "the WAV drag offered $wav_file, outside the drag folder"
[ -f "$wav_file" ] || fail "the offered WAV file $wav_file does not exist"
[ "$(head -c 4 "$wav_file")" = "RIFF" ] && [ "$(dd if="$wav_file" bs=1 skip=8 count=4 2>/dev/null)" = "WAVE" ] \
    || fail "the offered WAV file is no WAV file"
# The format chunk: IEEE float (3, also inside an extensible header), two channels, 32 bits.
wav_format="$(/usr/bin/python3 - "$wav_file" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
i = 12
while i + 8 <= len(d):
    tag, size = d[i:i + 4], struct.unpack("<I", d[i + 4:i + 8])[0]
    if tag == b"fmt ":
        fmt, channels, rate = struct.unpack("<HHI", d[i + 8:i + 16])
        bits = struct.unpack("<H", d[i + 22:i + 24])[0]
        if fmt == 0xFFFE:
            fmt = struct.unpack("<H", d[i + 32:i + 34])[0]
        print(fmt, channels, bits, rate)
        break
    i += 8 + size + (size & 1)
PY
)"
case "$wav_format" in "3 2 32 "*) ;; *) fail "the offered WAV file is not 32-bit float stereo ($wav_format)" ;; esac
echo "WAV drag offered: $wav_file ($(stat -c %s "$wav_file") bytes, ${wav_format##* } Hz)"
find "$HOME" -name '*.mid' -o -name '*.wav' | grep -q . && fail "a drag wrote into the home folder"

# 7. MUTATE marks the preset modified; undo (ctrl+z) takes it back.
xdotool windowfocus "$window" 2>/dev/null || true
shot "$preset_window" "$work/before-mutate.png"
click_panel $(place mutate) 0.8
shot_until "$preset_window" "$work/before-mutate.png" "$work/after-mutate.png" || fail "MUTATE did not change the preset display"
shot "${ed_w}x${ed_h}+${ed_x}+${ed_y}" "$shots/screenshot-panel-mutated.png"
key ctrl+z
shot_until "$preset_window" "$work/before-mutate.png" "$work/after-undo.png" same || fail "undo did not take the mutation back"
echo "mutate: the preset shows modified, undo takes it back"
kill -0 "$app_pid" 2>/dev/null || fail "the standalone app quit"
echo "walkthrough passed; screenshots in $shots"
