#!/usr/bin/env bash
# Sets up a fresh machine, builds the plug-in, installs it into ~/.vst3 and ~/.lv2 with the
# factory presets, and renders a demo mix through both installed bundles.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh --target Quilven_VST3 Quilven_LV2 QuilvenPresets quilven-render quilven-lv2-render

artefacts=build/Quilven_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Quilven.vst3" "$HOME/.lv2/Quilven.lv2"
cp -R "$artefacts/VST3/Quilven.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Quilven.lv2" "$HOME/.lv2/"
# VST3 hosts list a plug-in's presets from here (the LV2 ones are inside the bundle).
presets="$HOME/.vst3/presets/Harvell/Quilven"
mkdir -p "$presets"
cp build/presets/VST3/*.vstpreset "$presets/"
echo "installed $HOME/.vst3/Quilven.vst3, $HOME/.lv2/Quilven.lv2 and the factory presets in $presets"

mkdir -p build/demo
render=build/tools/render/quilven-render
"$render" --make-demo build/demo/demo-mix.wav
"$render" build/demo/demo-mix.wav build/demo/demo-glued.wav --set dbAmount=0.7 --set dbBass=0.4 \
    --plot build/demo/demo-glued.png

# The same settings through both formats, as 32-bit float, compared sample for sample.
echo
"$render" build/demo/demo-mix.wav build/demo/demo-glued-vst3.wav --float --set dbAmount=0.7 --set dbBass=0.4 > /dev/null
build/tools/lv2-host/quilven-lv2-render "$HOME/.lv2/Quilven.lv2" build/demo/demo-mix.wav build/demo/demo-glued-lv2.wav \
    --set dbAmount=0.7 --set dbBass=0.4 --compare build/demo/demo-glued-vst3.wav

echo
echo "demo mix:      $(pwd)/build/demo/demo-mix.wav"
echo "glued version: $(pwd)/build/demo/demo-glued.wav (through LV2: demo-glued-lv2.wav)"
echo "level plot:    $(pwd)/build/demo/demo-glued.png"
