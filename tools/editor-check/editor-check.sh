#!/usr/bin/env bash
# Opens VIRL's window in a real LV2 host (jalv.gtk3) under Xvfb with a headless JACK server playing,
# clicks it like a person, saves screenshots in both languages and three sizes, and checks that the
# window shrinks back after it grew, that the lanes scroll, that NÄSTA changes the patterns, that a mini knob under the pointer shows its value,
# that a lane's name opens the workshop and Esc closes it, that the logo opens the about card, that a
# selection shows on the GULD timeline, that a click on DRA UT WAV saves a file and says so, and that
# dragging DRA UT WAV into a window of another toolkit (GTK 3) drops it. Then the standalone app:
# that it finds the JACK server by itself and plays (the lanes scroll, the recorder fills), that it
# says so at once when that server stops and plays again by itself when it is back, and that
# without any device it says so and plays once TRY AGAIN finds a server started later.
#
#   editor-check.sh [--lv2 DIR] [--standalone FILE] [--out DIR] [--docs DIR]
#                                                      the check (exit 77: a needed program is missing);
#                                                      --docs (or VIRL_DOCS=DIR) also refreshes the
#                                                      README's screenshots in DIR
#   editor-check.sh [--lv2 DIR] --cpu SECONDS          host CPU with and without the window
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
lv2="$root/build/Virl_artefacts/Release/LV2"
standalone="$root/build/Virl_artefacts/Release/Standalone/VIRL"
out="$root/build/editor-check"
docs="${VIRL_DOCS:-}"
cpu_seconds=0
uri="https://trevlor.audio/lv2/VIRL"

while (($#)); do
    case "$1" in
        --lv2) lv2="$(cd "$2" && pwd)"; shift 2 ;; # jalv takes only an absolute LV2_PATH
        --out) out="$2"; shift 2 ;;
        --standalone) standalone="$2"; shift 2 ;;
        --docs) docs="$2"; shift 2 ;;
        --cpu) cpu_seconds="$2"; shift 2 ;;
        *) echo "usage: $0 [--lv2 DIR] [--standalone FILE] [--out DIR] [--docs DIR] [--cpu SECONDS]" >&2; exit 2 ;;
    esac
done

missing=()
for tool in Xvfb jackd jack_wait jack_transport jack_lsp jalv jalv.gtk3 xdotool xwininfo xprop import convert compare; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "editor-check: skipped, missing ${missing[*]} (scripts/setup.sh installs them)"
    exit 77
fi
if [ ! -f "$lv2/VIRL.lv2/manifest.ttl" ]; then
    echo "editor-check: no bundle in $lv2 (build Virl_LV2 first)" >&2
    exit 1
fi

mkdir -p "$out"
work="$(mktemp -d)"
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "editor-check: FAILED: $*" >&2
    exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local limit=$1
    shift
    for ((t = 0; t < limit * 10; t++)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

# A display and a JACK server of our own, so parallel runs and a developer's session stay apart.
display=""
for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
wait_for 10 xdotool getdisplaygeometry || fail "Xvfb did not start"

export JACK_NO_AUDIO_RESERVATION=1
transport() { echo "$1" >&3; sleep 0.2; }
jack_pid=""
transport_pid=""
jack_servers=0
# A JACK server of its own, a new name each time: a server that turns every client away (seen
# now and then on a loaded machine, with jack_wait still answering) is replaced, not retried.
start_jack() {
    jack_servers=$((jack_servers + 1))
    export JACK_DEFAULT_SERVER="virlcheck$$-$jack_servers"
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jack.log" 2>&1 &
    jack_pid=$!
    pids+=("$jack_pid")
    wait_for 10 jack_wait -s "$JACK_DEFAULT_SERVER" -c || fail "jackd did not start: $(tail -3 "$work/jack.log")"
    # jack_transport stays on as the timebase master: without bar and tempo a JACK host's transport
    # carries no beat position, and the plug-in plays on by itself.
    rm -f "$work/transport"
    mkfifo "$work/transport"
    jack_transport -s "$JACK_DEFAULT_SERVER" <"$work/transport" >"$work/transport.log" 2>&1 &
    transport_pid=$!
    pids+=("$transport_pid")
    exec 3>"$work/transport"
    transport master
    transport "tempo 124"
    transport play
}
stop_jack() {
    exec 3>&-
    kill "$transport_pid" "$jack_pid" 2>/dev/null || true
    wait "$transport_pid" "$jack_pid" 2>/dev/null || true
}
start_jack

# Each language runs in a home of its own, holding the stored choice the language button writes.
make_home() {
    local home="$work/home-$1"
    mkdir -p "$home/.config/Trevlor"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="sprak" val="%s"/>\n</PROPERTIES>\n' "$1" \
        >"$home/.config/Trevlor/GRUVLAN.settings"
    echo "$home"
}

host_pid=""
top=""
width=1000
ox=0
oy=0
start_host() {
    local home attempt
    home="$(make_home "$1")"
    # A JACK server that has only just started sometimes turns the first client away.
    for attempt in 1 2 3; do
        HOME="$home" LV2_PATH="$lv2" jalv.gtk3 --jack-name "virl-$1" "$uri" >"$work/jalv-$1.log" 2>&1 &
        host_pid=$!
        pids+=("$host_pid")
        if wait_for 30 xdotool search --onlyvisible --name '^VIRL$'; then break; fi
        stop_host
        ((attempt < 3)) || fail "no VIRL window: $(tail -5 "$work/jalv-$1.log")"
        if grep -q "jack server is not running" "$work/jalv-$1.log"; then
            echo "editor-check: the JACK server turned jalv away, starting another"
            stop_jack
            start_jack
        fi
        sleep 1
    done
    top="$(xdotool search --onlyvisible --name '^VIRL$' | head -1)"
    sleep 1
    width=1000
    locate
}

# Where the plug-in's picture sits inside the host's window: its own X window is the innermost
# one, below jalv's menu; when the host keeps that window taller than the picture (GTK does not
# shrink below the first size) the plug-in centres the picture in it.
locate() {
    local h=$((width * 640 / 1000)) top_x_now top_y_now w_w w_h a_x a_y
    read -r top_x_now top_y_now < <(xdotool getwindowgeometry "$top" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')
    read -r w_w w_h a_x a_y < <(xwininfo -tree -id "$top" | awk '
        / [0-9]+x[0-9]+\+/ { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, s, "[x+]"); split($(i + 1), a, "+"); if (s[1] >= 100) last = s[1] " " s[2] " " a[2] " " a[3] } }
        END { print last }') || true
    [ -n "${a_y:-}" ] || fail "no plug-in window inside the host's"
    inner_w=$w_w
    top_x=$top_x_now
    top_y=$top_y_now
    ox=$((a_x + (w_w - width) / 2 - top_x_now))
    oy=$((a_y + (w_h - h) / 2 - top_y_now))
}
top_x=0
top_y=0
inner_w=0

stop_host() {
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
    host_pid=""
}

resize() {
    width=$1
    local h=$(($1 * 640 / 1000))
    ((h >= 640)) || h=640 # jalv keeps its first height anyway; asking for less would clip the picture
    xdotool windowsize "$top" "$1" $((h + 25))
    sleep 1.5
    locate
}

# Design coordinates to screen coordinates at the current size.
screen_x() { echo $((top_x + ox + $1 * width / 1000)); }
screen_y() { echo $((top_y + oy + $1 * width / 1000)); }

# A press at one design point, a slow drag to another, a release: a hand selecting.
drag() {
    local x1=$((ox + $1 * width / 1000)) y1=$((oy + $2 * width / 1000)) x2=$((ox + $3 * width / 1000)) y2=$((oy + $4 * width / 1000)) i
    xdotool mousemove --window "$top" "$x1" "$y1"
    sleep 0.3
    xdotool mousedown 1
    for i in $(seq 1 10); do
        xdotool mousemove --window "$top" $((x1 + (x2 - x1) * i / 10)) $((y1 + (y2 - y1) * i / 10))
        sleep 0.03
    done
    sleep 0.2
    xdotool mouseup 1
}

# Design coordinates to window coordinates at the current size.
click() {
    local x=$((ox + $1 * width / 1000)) y=$((oy + $2 * width / 1000))
    # The pointer arrives first and rests, as a hand would: a press that comes with the jump
    # into the window may reach it before the window knows the pointer is there.
    xdotool mousemove --window "$top" "$x" "$y"
    sleep 0.3
    xdotool click 1
}

# The plug-in's part of the window, without the host's menu.
shot() {
    import -window "$top" "$work/raw.png"
    convert "$work/raw.png" -crop "${width}x$((width * 640 / 1000))+$ox+$oy" +repage "$1"
}

# Pixels that differ between two shots inside a design rectangle x y w h.
differing() {
    local a=$1 b=$2 x=$(($3 * width / 1000)) y=$(($4 * width / 1000)) w=$(($5 * width / 1000)) h=$(($6 * width / 1000))
    convert "$a" -crop "${w}x$h+$x+$y" +repage "$work/crop-a.png"
    convert "$b" -crop "${w}x$h+$x+$y" +repage "$work/crop-b.png"
    compare -metric AE -fuzz 2% "$work/crop-a.png" "$work/crop-b.png" null: 2>&1 | awk '{ print int($1); exit }' || true
}

# Shots into $1 until the pixels differing from $2 in the design rectangle $4..$7 satisfy the
# arithmetic test "$3" on $n (a loaded machine may take a moment to show a click); prints $n.
shot_until() {
    local out=$1 ref=$2 test=$3 n=0 i
    shift 3
    for i in 1 2 3 4 5 6 7 8; do
        shot "$out"
        n=$(differing "$ref" "$out" "$@")
        if ((n $test)); then break; fi
        sleep 0.5
    done
    echo "$n"
}

# The pointer away from every control, so no tooltip lands in a comparison.
park() { xdotool mousemove "$(($(xdotool getdisplaygeometry | cut -d' ' -f1) - 1))" 0; }

pattern_area=(376 109 412 410) # the strips' scrolling pictures
strips_area=(8 106 784 416)    # where the workshop opens
timeline_area=(8 528 984 104)  # the GULD timeline
timeline_line=(60 532 540 26)  # the line right of its title, where "Sparad:" shows
wav_button=(847 547)           # DRA UT WAV
scale_list=(482 40 220 200)    # below the SKALA combo, where its list opens
tick_density=(182 283)         # TICK's TÄTHET mini knob
tick_density_line=(162 300 40 11) # the line under it: the caption, or the value

# Drags DRA UT WAV out of the plug-in's window into a GTK 3 window that prints the paths dropped on
# it: a drop target of another toolkit, as most hosts are. Skipped where GTK's Python binding is missing.
drag_out() {
    local log="$work/drop-$1.log" target_pid target sx sy tx ty i dropped
    if ! /usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null; then
        echo "  skipped: dragging out (no GTK 3 for Python; scripts/setup.sh installs it)"
        return
    fi
    /usr/bin/python3 "$here/drop-target.py" >"$log" 2>&1 &
    target_pid=$!
    pids+=("$target_pid")
    if ! wait_for 10 grep -q '^ready$' "$log"; then
        echo "  skipped: dragging out (the drop target did not start)"
        return
    fi
    target="$(xdotool search --name '^virl-drop-target$' | head -1)"
    xdotool windowmove "$target" 300 720
    sleep 0.5
    sx=$(screen_x "${wav_button[0]}")
    sy=$(screen_y "${wav_button[1]}")
    tx=500
    ty=870
    xdotool mousemove "$sx" "$sy"
    sleep 0.3
    xdotool mousedown 1
    for i in $(seq 1 10); do xdotool mousemove $((sx - i)) $((sy + i)); sleep 0.03; done # past 6 pixels
    sleep 1 # the file is written while the button is held
    for i in $(seq 1 20); do
        xdotool mousemove $((sx - 10 + (tx - sx + 10) * i / 20)) $((sy + 10 + (ty - sy - 10) * i / 20))
        sleep 0.05
    done
    sleep 0.5
    xdotool mouseup 1
    sleep 2
    dropped="$(grep '\.wav$' "$log" | head -1 || true)"
    kill "$target_pid" 2>/dev/null || true
    check "DRA UT WAV dragged into a GTK 3 window drops a WAV file there (${dropped:-nothing})" \
        '[ -n "$dropped" ] && [ -f "$dropped" ]'
}

if ((cpu_seconds > 0)); then
    ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
    xvfb_pid=${pids[0]}
    # Prints the host's, its main thread's and the X server's CPU over the interval, in % of one
    # core. With the window open the framework runs its message loop (view ticks, painting) on
    # the host's main thread, between the host's own GUI work.
    measure() {
        local pid=$1 host0 main0 x0 host1 main1 x1
        sleep 3
        host0=$(ticks "$pid"); main0=$(ticks "$pid/task/$pid"); x0=$(ticks "$xvfb_pid")
        sleep "$cpu_seconds"
        host1=$(ticks "$pid"); main1=$(ticks "$pid/task/$pid"); x1=$(ticks "$xvfb_pid")
        awk -v h=$((host1 - host0)) -v m=$((main1 - main0)) -v x=$((x1 - x0)) -v hz="$(getconf CLK_TCK)" \
            -v s="$cpu_seconds" 'BEGIN { printf "%.2f %.2f %.2f\n", 100 * h / hz / s, 100 * m / hz / s, 100 * x / hz / s }'
    }
    tail -f /dev/null | LV2_PATH="$lv2" HOME="$(make_home sv)" jalv -n virl-cpu "$uri" >"$work/jalv-cpu.log" 2>&1 &
    pids+=($!)
    read -r without main_without x_without < <(measure "$!")
    kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true
    start_host sv
    read -r with main_with x_with < <(measure "$host_pid")
    transport stop # the picture stands still: what is left is the host's own GUI work and the idle ticks
    read -r still main_still x_still < <(measure "$host_pid")
    echo "editor-check: CPU over ${cpu_seconds} s, transport playing, in % of one core"
    echo "  (whole host / its main thread / X server):"
    echo "  jalv, no window:                       $without / $main_without / $x_without"
    echo "  jalv.gtk3, the 1000 x 640 window open: $with / $main_with / $x_with"
    echo "  the same, transport stopped:           $still / $main_still / $x_still"
    awk -v a="$with" -v b="$without" 'BEGIN { printf "  added to the host by the window:       %.2f\n", a - b }'
    exit 0
fi

problems=0
check() {
    if eval "$2"; then echo "  ok: $1"; else echo "  FAILED: $1"; problems=$((problems + 1)); fi
}

for lang in sv en; do
    echo "editor-check: $lang"
    start_host "$lang"
    for w in 750 1000 1500; do
        resize "$w"
        shot "$out/virl-$lang-$w.png"
    done
    # Larger by its corner, then smaller again: the host's window must let it shrink back to the
    # smallest scale, not keep the largest size it took as its least.
    grown=$inner_w
    resize 750
    shrunk=$inner_w
    least=$(xprop -id "$top" WM_NORMAL_HINTS | awk '/minimum size/ { print $5; exit }')
    check "the window grows to $grown and shrinks back to $shrunk pixels wide" "((grown >= 1450 && shrunk <= 800))"
    check "after growing, the host's window may still be made ${least:-?} pixels wide" "((${least:-9999} <= 800))"
    resize 1000

    transport play
    sleep 1
    shot "$work/a.png"; sleep 0.5; shot "$work/b.png"
    moved=$(differing "$work/a.png" "$work/b.png" "${pattern_area[@]}")
    check "the lanes scroll while playing ($moved pixels moved in 0.5 s)" "((moved > 500))"

    # Stopped, the picture stands still; then NÄSTA must change what it shows.
    transport stop
    sleep 2
    shot "$work/c.png"; sleep 0.5; shot "$work/d.png"
    still=$(differing "$work/c.png" "$work/d.png" "${pattern_area[@]}")
    cp "$work/d.png" "$out/virl-$lang-stopped.png"
    check "stopped, the lanes stand still ($still pixels)" "((still < 50))"
    click 900 28 # NÄSTA
    sleep 1
    shot "$work/e.png"
    changed=$(differing "$work/d.png" "$work/e.png" "${pattern_area[@]}")
    check "NÄSTA changes the patterns shown ($changed pixels)" "((changed > 500))"
    cp "$work/e.png" "$out/virl-$lang-after-nasta.png"

    # No control keeps the keyboard focus: a combo's list must open and stay open all the same.
    click 534 25 # SKALA
    sleep 0.7
    listed=$(shot_until "$work/k.png" "$work/e.png" "> 3000" "${scale_list[@]}")
    check "the scale combo opens its list ($listed pixels)" "((listed > 3000))"
    xdotool key Escape
    park
    sleep 0.5
    back=$(shot_until "$work/k.png" "$work/e.png" "< 200" "${scale_list[@]}")
    check "and Esc closes the list ($back pixels left)" "((back < 200))"

    # The pointer resting on a mini knob: its caption turns into its value, and after a moment the
    # tooltip tells the parameter's name and value.
    xdotool mousemove --window "$top" $((ox + tick_density[0] * width / 1000)) $((oy + tick_density[1] * width / 1000))
    sleep 1.5
    shot "$out/virl-$lang-miniknob.png"
    shown=$(differing "$work/e.png" "$out/virl-$lang-miniknob.png" "${tick_density_line[@]}")
    check "a mini knob under the pointer shows its value ($shown pixels changed under it)" "((shown > 20))"
    park
    sleep 0.5

    click 41 288 # the TICK lane's name: a chip lane shows every workshop control
    sleep 1
    shot "$out/virl-$lang-workshop.png"
    covered=$(differing "$work/e.png" "$out/virl-$lang-workshop.png" "${strips_area[@]}")
    check "the lane's name opens the workshop over the strips ($covered pixels)" "((covered > 60000))"
    click 729 134 # STÄNG
    park
    sleep 0.5
    back=$(shot_until "$work/f.png" "$work/e.png" "< 500" "${strips_area[@]}")
    check "STÄNG closes it again ($back pixels left)" "((back < 500))"
    click 41 288
    park
    sleep 0.5
    covered=$(shot_until "$work/h.png" "$work/f.png" "> 60000" "${strips_area[@]}")
    xdotool key Escape # to the window the click gave the keyboard, as a hand on the keyboard would
    sleep 0.5
    back=$(shot_until "$work/h.png" "$work/f.png" "< 500" "${strips_area[@]}")
    check "so does Esc ($covered pixels covered, $back left)" "((covered > 60000 && back < 500))"

    click 50 40 # the logo
    sleep 0.5
    covered=$(shot_until "$out/virl-$lang-about.png" "$work/f.png" "> 100000" "${strips_area[@]}")
    check "the logo opens the about card over the window ($covered pixels)" "((covered > 100000))"
    click 500 330 # on the card itself
    park
    sleep 0.5
    back=$(shot_until "$work/g.png" "$work/f.png" "< 500" "${strips_area[@]}")
    check "a click on the card closes it ($back pixels left)" "((back < 500))"
    click 50 40
    park
    sleep 0.5
    covered=$(shot_until "$work/h.png" "$work/g.png" "> 100000" "${strips_area[@]}")
    xdotool key Escape
    sleep 0.5
    back=$(shot_until "$work/h.png" "$work/g.png" "< 500" "${strips_area[@]}")
    check "Esc closes the card too ($covered pixels covered, $back left)" "((covered > 100000 && back < 500))"

    # The recording fills the strip's left part first; a stretch of it is selected by hand.
    drag 22 594 46 594
    park
    sleep 1
    shot "$out/virl-$lang-selection.png"
    convert "$out/virl-$lang-selection.png" -crop "$((width * 984 / 1000))x$((width * 104 / 1000))+$((width * 8 / 1000))+$((width * 528 / 1000))" \
        +repage -scale 200% "$out/virl-$lang-selection-timeline.png"
    selected=$(differing "$work/g.png" "$out/virl-$lang-selection.png" "${timeline_area[@]}")
    check "a drag on the GULD strip selects ($selected pixels changed)" "((selected > 100))"

    rm -rf "$work/home-$lang/Music"
    click "${wav_button[@]}"
    park
    sleep 0.5
    told=$(shot_until "$out/virl-$lang-saved.png" "$out/virl-$lang-selection.png" "> 100" "${timeline_line[@]}")
    saved="$(find "$work/home-$lang/Music/Trevlor/VIRL GULD" -name '*.wav' 2>/dev/null | head -1)"
    check "a click on DRA UT WAV saves the selection (${saved##*/})" '[ -n "$saved" ] && [ -s "$saved" ]'
    check "and says so beside the title ($told pixels)" "((told > 100))"

    drag_out "$lang"

    transport play
    stop_host
done

# The standalone app as a new user meets it, with no settings of its own. ALSA lists one device that
# cannot open (a machine whose card JACK holds, or that has none): the app must go on to JACK by itself.
standalone_check() {
    local home alsa="$work/alsa-none.conf" app_pid w h moved filled covered
    printf 'pcm.!default {\n    type hw\n    card 31\n    hint { show on description "a card that is not there" }\n}\n' >"$alsa"

    # Starts the app with the JACK server $1 and waits for its window; the panel sits below the
    # framework's title bar, inside a border as wide at the bottom as at the sides.
    start_app() {
        home="$work/home-app-$1"
        mkdir -p "$home"
        JACK_DEFAULT_SERVER="$1" ALSA_CONFIG_PATH="$alsa" HOME="$home" "$standalone" >"$work/app-$1.log" 2>&1 &
        app_pid=$!
        pids+=("$app_pid")
        wait_for 30 xdotool search --onlyvisible --name '^VIRL$' || fail "no standalone window: $(tail -3 "$work/app-$1.log")"
        top="$(xdotool search --onlyvisible --name '^VIRL$' | head -1)"
        sleep 3
        read -r w h < <(xdotool getwindowgeometry "$top" | awk '/Geometry/ { split($2, g, "x"); print g[1], g[2] }')
        width=1000
        ox=$(((w - 1000) / 2))
        oy=$((h - 640 - ox))
    }
    stop_app() {
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    }

    echo "editor-check: standalone"
    start_app "$JACK_DEFAULT_SERVER"
    shot "$work/s1.png"; sleep 0.5; shot "$work/s2.png"
    moved=$(differing "$work/s1.png" "$work/s2.png" "${pattern_area[@]}")
    check "the standalone app plays: the lanes scroll ($moved pixels moved in 0.5 s)" "((moved > 500))"
    sleep 3
    shot "$out/virl-standalone.png"
    filled=$(differing "$work/s2.png" "$out/virl-standalone.png" "${timeline_area[@]}")
    check "and the recorder fills ($filled pixels of the timeline changed in 3.5 s)" "((filled > 100))"
    check "it found the JACK server by itself, past ALSA's dead device" \
        'jack_lsp -s "$JACK_DEFAULT_SERVER" -c | grep -A1 "^VIRL:out_1" | grep -q "system:playback"'

    # The sound server goes away under the playing app and comes back 6 s later: the window says so
    # at once and the app plays again by itself.
    local gone back started t
    stop_jack
    park
    gone=$(shot_until "$work/s-gone.png" "$out/virl-standalone.png" "> 100000" "${strips_area[@]}")
    check "with its server gone the window says so at once ($gone pixels)" "((gone > 100000))"
    sleep 6
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jack-back.log" 2>&1 &
    jack_pid=$!
    pids+=("$jack_pid")
    back=0
    moved=0
    if wait_for 10 jack_wait -s "$JACK_DEFAULT_SERVER" -c; then
        started=$(date +%s%N)
        for t in $(seq 1 20); do
            shot "$work/s5.png"; sleep 0.3; shot "$work/s6.png"
            moved=$(differing "$work/s5.png" "$work/s6.png" "${pattern_area[@]}")
            if ((moved > 500)); then back=1; break; fi
        done
        echo "  the app played again $((($(date +%s%N) - started) / 1000000)) ms after the server was back"
    fi
    check "once the server is back the app plays again by itself ($moved pixels moved in 0.3 s)" "((back))"
    stop_app
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true

    # No device at all: the window says so; once a server runs, TRY AGAIN finds it.
    local later="virlcheck-later$$" jack_pid
    start_app "$later"
    shot "$out/virl-standalone-no-sound.png"
    covered=$(differing "$out/virl-standalone.png" "$out/virl-standalone-no-sound.png" "${strips_area[@]}")
    check "with no device the window says so instead of showing empty lanes ($covered pixels)" "((covered > 100000))"
    jackd --no-realtime -n "$later" -d dummy -r 48000 -p 512 >"$work/jack-later.log" 2>&1 &
    jack_pid=$!
    pids+=("$jack_pid")
    if wait_for 10 jack_wait -s "$later" -c; then
        click 343 362 # TRY AGAIN
        park
        sleep 2
        shot "$work/s3.png"; sleep 0.5; shot "$work/s4.png"
        moved=$(differing "$work/s3.png" "$work/s4.png" "${pattern_area[@]}")
        check "TRY AGAIN finds a server started later and plays ($moved pixels moved in 0.5 s)" "((moved > 500))"
    else
        check "a second JACK server starts for TRY AGAIN" false
    fi
    stop_app
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
}

if [ -x "$standalone" ]; then
    standalone_check
else
    echo "editor-check: standalone skipped (no $standalone: build Virl_Standalone first)"
fi

# The README's pictures, when asked for: the plug-in's window in a host, in both languages, with the
# workshop open, with a GULD selection and with a mini knob telling its value. 256 flat colours keep
# each well under 100 kB.
if [ -n "$docs" ]; then
    mkdir -p "$docs"
    small() { convert "$1" -strip +dither -colors 256 -define png:compression-level=9 "$docs/$2"; }
    small "$out/virl-en-selection.png" virl-en.png
    small "$out/virl-sv-selection.png" virl-sv.png
    small "$out/virl-en-workshop.png" virl-workshop.png
    convert "$out/virl-en-miniknob.png" -crop 420x150+0+230 +repage "$work/miniknob.png"
    small "$work/miniknob.png" virl-miniknob.png
    echo "editor-check: README screenshots refreshed in $docs"
fi

echo "editor-check: screenshots in $out"
if ((problems)); then
    fail "$problems check(s)"
fi
echo "editor-check: passed"
