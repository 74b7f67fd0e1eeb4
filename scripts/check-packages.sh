#!/usr/bin/env bash
# Builds the Linux packages in a build folder and checks them: Debian's lintian finds no error in
# the .deb, and both bundles load and render from the unpacked .deb (dpkg-deb -x into a
# temporary folder) and from the unpacked archive, the packaged render tool rendering the demo
# mix through the VST3 bundle and the LV2 host through the LV2 bundle, sample for sample alike.
# Usage: scripts/check-packages.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

cmake --build "$build" --target QuilvenPackages quilven-lv2-render > /dev/null
version=$(sed -n 's/^project(Quilven VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="$build/packages/quilven_${version}_amd64.deb"
archive="$build/packages/Quilven-${version}-linux-x86_64.tar.gz"

# lintian warns about running as root (CI containers do); only its errors count.
lintian_report=$(lintian "$deb" 2>&1 || true)
if grep -q '^E: ' <<<"$lintian_report"; then
  echo "lintian finds errors in $deb:"
  echo "$lintian_report"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/deb"
tar -xzf "$archive" -C "$work"

# render_both <render tool> <VST3 bundle> <LV2 bundle>
render_both() {
  local out="$work/out-$RANDOM"
  mkdir -p "$out"
  "$1" --make-demo "$out/mix.wav" > /dev/null
  "$1" --bundle "$2" "$out/mix.wav" "$out/vst3.wav" --float --preset "Mix Bus" > /dev/null
  "$build/tools/lv2-host/quilven-lv2-render" "$3" "$out/mix.wav" "$out/lv2.wav" \
      $(mix_bus_settings) --compare "$out/vst3.wav"
}

# The Mix Bus preset's values as --set arguments, read from the packaged render tool.
mix_bus_settings() {
  "$work/deb/usr/bin/quilven-render" --bundle "$work/deb/usr/lib/vst3/Quilven.vst3" --list --preset "Mix Bus" \
    | awk '/^db/ { gsub(/[()]/, "", $NF); printf "--set %s=%s ", $1, $NF }'
}

echo "from $deb:"
render_both "$work/deb/usr/bin/quilven-render" "$work/deb/usr/lib/vst3/Quilven.vst3" "$work/deb/usr/lib/lv2/Quilven.lv2"
unpacked="$work/Quilven-${version}-linux-x86_64"
echo "from $archive:"
render_both "$work/deb/usr/bin/quilven-render" "$unpacked/Quilven.vst3" "$unpacked/Quilven.lv2"
ls "$unpacked/presets/Harvell/Quilven/"*.vstpreset "$work/deb/usr/share/vst3/presets/Harvell/Quilven/"*.vstpreset > /dev/null
echo "packages: lintian finds no error; both bundles load and render alike from the .deb and the archive"
