#!/usr/bin/env bash
# Installs what VIRL needs on a Debian 12 machine, fetches JUCE 8.0.6 once and applies VIRL's
# patches to it (cmake/juce-patches). Safe to run again: it only installs what is missing, keeps a
# JUCE tree already there and applies only the patches that tree does not have yet.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake pkg-config ccache dpkg-dev
  libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libfreetype-dev libfontconfig1-dev libflac-dev libvorbis-dev libogg-dev libjpeg-dev libpng-dev zlib1g-dev
  libjack-jackd2-dev
  lv2-dev liblilv-dev lilv-utils sordi libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core xvfb xauth xdotool imagemagick
  jalv jackd2 locales patch python3-gi gir1.2-gtk-3.0
  ardour
  synthv1-lv2 # benchmarks/side-by-side.sh measures VIRL against it
)
# Scripts that need more (the fuzzers' clang) name it here.
read -r -a extra <<< "${VIRL_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "virl: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  # jackd2 asks whether to allow realtime priority; the headless checks need no such thing.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo_cmd debconf-set-selections
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The editor's language tests run under a Swedish and an English locale.
for loc in sv_SE.UTF-8 en_US.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qix "$(echo "$loc" | sed 's/UTF-8/utf8/')"; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd sed -i -E "s/^# *($loc UTF-8)/\\1/" /etc/locale.gen
    grep -q "^$loc UTF-8" /etc/locale.gen || echo "$loc UTF-8" | $sudo_cmd tee -a /etc/locale.gen >/dev/null
    $sudo_cmd locale-gen >/dev/null
  fi
done

cache="${VIRL_CACHE:-$HOME/.cache/virl}"
juce="$cache/juce-8.0.6"
mkdir -p "$cache"
# Every build on this machine shares the tree: one setup at a time fetches or patches it.
exec 9>"$cache/.juce.lock"
flock 9

# Records "<patch file name> <sha256>" for each patch applied, so a run applies only new ones and
# notices a tree patched with another version of a patch.
apply_juce_patches() {
  local stamp="$juce/.virl-patches" patch name sum
  touch "$stamp"
  for patch in "$root"/cmake/juce-patches/*.patch; do
    [ -f "$patch" ] || continue
    name=$(basename "$patch")
    sum=$(sha256sum "$patch" | cut -d' ' -f1)
    if grep -qxF "$name $sum" "$stamp"; then
      continue
    fi
    if grep -q "^$name " "$stamp"; then
      echo "virl: $juce holds another version of $name; remove that folder and run this script again" >&2
      exit 1
    fi
    if patch -d "$juce" -p1 --forward --batch --dry-run --silent < "$patch" >/dev/null; then
      patch -d "$juce" -p1 --forward --batch --silent < "$patch"
      echo "virl: applied $name to JUCE"
    elif patch -d "$juce" -p1 --reverse --batch --dry-run --silent < "$patch" >/dev/null; then
      echo "virl: $name was already in JUCE"
    else
      echo "virl: $name does not apply to $juce; remove that folder and run this script again" >&2
      exit 1
    fi
    echo "$name $sum" >> "$stamp"
  done
}

if [ -f "$juce/CMakeLists.txt" ]; then
  apply_juce_patches
  exit 0
fi

# JUCE 8 is not in Debian 12; its source package lives in the next suite of the same mirror.
# The mirror comes from this machine's own apt configuration.
mirror=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; exit } }' /etc/apt/sources.list)
fi
if [ -z "$mirror" ]; then
  echo "virl: no Debian mirror found in the apt configuration; pass -DJUCE_DIR=<JUCE 8 tree> to cmake instead" >&2
  exit 1
fi

apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$cache/src"
echo "deb-src $mirror trixie main" > "$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o Dir::Etc::sourceparts=/nonexistent -o APT::Sandbox::User=root
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir")
apt-get "${apt_opts[@]}" -qq update
(cd "$cache/src" && apt-get "${apt_opts[@]}" -qq source --download-only juce=8.0.6+ds-2)
rm -rf "$juce.tmp"
dpkg-source --no-check -x "$cache/src/juce_8.0.6+ds-2.dsc" "$juce.tmp" >/dev/null
mv "$juce.tmp" "$juce"
apply_juce_patches
echo "virl: JUCE 8.0.6 ready in $juce"
