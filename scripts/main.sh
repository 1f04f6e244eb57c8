#!/usr/bin/env bash
# Sets up, builds, installs the LV2 bundle into ~/.lv2, the VST3 bundle into ~/.vst3, the standalone
# app as ~/.local/bin/virl with a desktop entry and its icon, and the render tool as
# ~/.local/bin/virl-render, and renders a groove through the LV2 bundle to out/virl-groove.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh Virl_LV2 Virl_VST3 Virl_Standalone virl-render
build="${VIRL_BUILD_DIR:-build}"

mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/VIRL.lv2"
cp -r "$build/Virl_artefacts/Release/LV2/VIRL.lv2" "$HOME/.lv2/"
echo "virl: installed $HOME/.lv2/VIRL.lv2"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/VIRL.vst3"
cp -r "$build/Virl_artefacts/Release/VST3/VIRL.vst3" "$HOME/.vst3/"
echo "virl: installed $HOME/.vst3/VIRL.vst3"

# The standalone app where a user starts it by name, and in the desktop's menu with VIRL's own icon.
bin="$HOME/.local/bin"
icons="$HOME/.local/share/icons/hicolor/scalable/apps"
mkdir -p "$bin" "$HOME/.local/share/applications" "$icons"
install -m 755 "$build/Virl_artefacts/Release/Standalone/VIRL" "$bin/virl"
install -m 644 desktop/virl.svg "$icons/virl.svg"
cat >"$HOME/.local/share/applications/virl.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=VIRL
GenericName=Generative minimal-techno instrument
Comment=Composes and plays an endless, slowly changing groove
Exec="$bin/virl"
Icon=virl
Terminal=false
Categories=AudioVideo;Audio;Music;
EOF
echo "virl: installed $bin/virl, its desktop entry and its icon"

# The render tool beside it: bounces, stems and MIDI files from the command line.
install -m 755 "$build/virl-render" "$bin/virl-render"
echo "virl: installed $bin/virl-render"
case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "virl: $bin is not on your PATH; start them as $bin/virl and $bin/virl-render, or VIRL from the desktop's menu" ;;
esac

mkdir -p out
LV2_PATH="$HOME/.lv2" "$bin/virl-render" --seconds "${VIRL_SECONDS:-60}" --tempo 124 --out out/virl-groove.wav
echo "virl: rendered out/virl-groove.wav"
