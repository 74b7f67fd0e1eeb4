#!/usr/bin/env bash
# Sets up a fresh machine, builds the plug-in, installs it into ~/.vst3 and renders a demo mix
# through the installed bundle.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh --target Quilven_VST3 quilven-render

bundle=build/Quilven_artefacts/Release/VST3/Quilven.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quilven.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/Quilven.vst3"

mkdir -p build/demo
render=build/tools/render/quilven-render
"$render" --make-demo build/demo/demo-mix.wav
"$render" build/demo/demo-mix.wav build/demo/demo-glued.wav --set dbAmount=0.7 --set dbBass=0.4 \
    --plot build/demo/demo-glued.png
echo
echo "demo mix:      $(pwd)/build/demo/demo-mix.wav"
echo "glued version: $(pwd)/build/demo/demo-glued.wav"
echo "level plot:    $(pwd)/build/demo/demo-glued.png"
