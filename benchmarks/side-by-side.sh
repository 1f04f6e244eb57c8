#!/usr/bin/env bash
# VIRL beside Debian's synthv1 in the same LV2 host: the same length, tempo, rate and block size,
# offline, in five alternating pairs. Each render reports the thread CPU time spent inside the
# plug-in's run calls, so the host's own work, plug-in loading and other processes do not count.
# Prints each pair's ratio (synthv1's CPU time over VIRL's: above 1, VIRL is the cheaper) and the
# median. Installs nothing: scripts/setup.sh installs synthv1-lv2, scripts/build.sh builds the rest.
#
#   bash benchmarks/side-by-side.sh [build folder, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
render="$build/virl-render"
# VIRL_BUNDLE measures another build of VIRL (say, the one before a change) with this render tool.
virl_bundle="${VIRL_BUNDLE:-$build/Virl_artefacts/Release/LV2/VIRL.lv2}"
synth_bundle="${SYNTHV1_BUNDLE:-/usr/lib/lv2/synthv1.lv2}"
synth_uri="http://synthv1.sourceforge.net/lv2"

seconds=60
tempo=124
common=(--seconds "$seconds" --tempo "$tempo" --rate 48000 --block 256 --quiet --cpu-time)

[ -x "$render" ] || { echo "side-by-side: no $render; build it with: bash scripts/build.sh virl-render Virl_LV2" >&2; exit 1; }
[ -d "$virl_bundle" ] || { echo "side-by-side: no VIRL bundle in $virl_bundle; build Virl_LV2" >&2; exit 1; }
[ -d "$synth_bundle" ] || { echo "side-by-side: synthv1 is not installed ($synth_bundle); run scripts/setup.sh" >&2; exit 1; }

# synthv1 plays three parts at once for the whole length: a sixteenth-note bass line, three-note
# stabs on the off-beats and an eighth-note arpeggio over two octaves.
notes=()
while read -r note; do
  notes+=(--note "$note")
done < <(awk -v seconds="$seconds" -v tempo="$tempo" 'BEGIN {
  sixteenth = 60 / tempo / 4
  split("36 36 48 36 39 36 43 36 36 34 36 46 36 39 41 43", bass, " ")
  split("72 75 79 82 84 82 79 75", arp, " ")
  steps = int(seconds / sixteenth)
  for (s = 0; s < steps; ++s) {
    t = s * sixteenth
    printf "%.6f:%d:%d:%.6f\n", t, bass[s % 16 + 1], (s % 4 == 0) ? 110 : 90, 0.8 * sixteenth
    if (s % 4 == 2)
      for (k = 0; k < 3; ++k)
        printf "%.6f:%d:%d:%.6f\n", t, (s % 32 < 16 ? 60 : 58) + (k == 0 ? 0 : k == 1 ? 3 : 7), 80, 1.5 * sixteenth
    if (s % 2 == 0)
      printf "%.6f:%d:%d:%.6f\n", t, arp[(s / 2) % 8 + 1], 70, 1.8 * sixteenth
  }
}')

cpu_of() {
  local out
  out=$("$render" "$@" "${common[@]}") || { echo "side-by-side: render failed: $*" >&2; exit 1; }
  awk '$1 == "run-cpu-seconds" { print $2 }' <<< "$out"
}

echo "side-by-side: ${seconds} s at ${tempo} BPM, 48 kHz, 256-frame blocks, offline; load $(cut -d' ' -f1-3 /proc/loadavg)"
# synthv1 starts Qt even without its window: without a display it needs the offscreen platform,
# and a runtime folder of its own keeps Qt from warning about a missing one.
export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
ratios=()
for pair in 1 2 3 4 5; do
  virl=$(cpu_of --bundle "$virl_bundle")
  synth=$(cpu_of --bundle "$synth_bundle" --plugin "$synth_uri" "${notes[@]}")
  ratio=$(awk -v v="$virl" -v s="$synth" 'BEGIN { printf "%.3f", s / v }')
  ratios+=("$ratio")
  printf 'pair %d: VIRL %.3f s, synthv1 %.3f s of CPU in run: ratio %s (VIRL %.0fx real time)\n' \
    "$pair" "$virl" "$synth" "$ratio" "$(awk -v v="$virl" -v n="$seconds" 'BEGIN { print n / v }')"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | sed -n 3p)
echo "ratios: ${ratios[*]}"
echo "median: $median (synthv1's CPU time over VIRL's; 1.5 is the goal)"
