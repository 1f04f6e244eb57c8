#!/usr/bin/env bash
# Eight instances of VIRL in one LV2 host process against one alone: each plays its own preset and
# reads the shared ring, block by block in turn. Prints the CPU time spent inside run and the
# memory per instance, and how much eight cost against eight times one (at most 8.5 is the aim).
#
#   bash benchmarks/many-instances.sh [build folder, default build] [instances, default 8]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
count="${2:-8}"
many="$build/virl-many"
bundle="${VIRL_BUNDLE:-$build/Virl_artefacts/Release/LV2/VIRL.lv2}"
[ -x "$many" ] || { echo "many-instances: no $many; build it with: bash scripts/build.sh virl-many Virl_LV2" >&2; exit 1; }

field() { awk -v k="$1" '$1 == k { print $2 }'; }
one="$("$many" --bundle "$bundle" --instances 1 --seconds 60)"
all="$("$many" --bundle "$bundle" --instances "$count" --seconds 60)"
cpu1=$(field run-cpu-seconds <<<"$one"); cpuN=$(field run-cpu-seconds <<<"$all")
mem1=$(field rss-per-instance-mib <<<"$one"); memN=$(field rss-per-instance-mib <<<"$all")
echo "one instance:    run CPU ${cpu1} s for 60 s of audio, ${mem1} MiB"
echo "$count instances: run CPU ${cpuN} s in all, $(field run-cpu-seconds-per-instance <<<"$all") s each, ${memN} MiB each"
echo "worst run:       $(field run-cpu-worst-ms <<<"$one") ms alone, $(field run-cpu-worst-ms <<<"$all") ms among $count"
awk -v a="$cpuN" -v b="$cpu1" -v n="$count" 'BEGIN { printf "CPU of %d against one: %.2fx (aim: at most %.1fx)\n", n, a / b, n * 1.0625 }'
awk -v a="$memN" -v b="$mem1" 'BEGIN { printf "memory per instance against one alone: %.2fx\n", a / b }'
