#!/usr/bin/env bash
# The Windows build, tested under Wine against the Linux build in build/: what the DLL imports
# and exports, the engine, processor, bundle and render tool tests, a demo render and the editor
# snapshot byte-identical to Linux's, and the installer with its uninstaller.
# Extra arguments are more test labels to run under Wine; the reference update server those tests
# may talk to runs on the Linux side, its addresses in QUILVEN_TEST_UPDATE_SERVER (answers 202 to
# version 1.0.0) and QUILVEN_TEST_UNTRUSTED_SERVER (HTTPS with a self-signed certificate).
set -euo pipefail
cd "$(dirname "$0")/.."

# Wine opens windows (the editor, the installer's progress) on a display of its own.
if [ -z "${DISPLAY:-}" ]; then
  exec bash scripts/with-display.sh bash "$0" "$@"
fi

started=$SECONDS
labels=(engine_tests processor_tests bundle_tests render_tests unload_tests system_language_tests update_elsewhere_tests "$@")
bash scripts/build-windows.sh "${labels[@]}"
# The Linux build the results are compared with (already built when run from scripts/test.sh).
bash scripts/build.sh --target Quilven_VST3 QuilvenPresets quilven-render quilven-snapshot > /dev/null
echo "test-windows: build $((SECONDS - started)) s"

win=build-win
bundle=$win/Quilven_artefacts/Release/VST3/Quilven.vst3
dll=$bundle/Contents/x86_64-win/Quilven.vst3
linux_bundle=build/Quilven_artefacts/Release/VST3/Quilven.vst3
work=$win/checks
rm -rf "$work"
mkdir -p "$work"

fail() { echo "test-windows: FAILED: $*" >&2; exit 1; }
pass() { echo "test-windows: ok: $*"; }

# --- What the binaries need and offer ---------------------------------------------------------
# Only DLLs every Windows installation has; the compiler's runtime and the libraries are linked in.
system_dlls='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|OLE32|OLEAUT32|COMDLG32|COMCTL32|IMM32|SHLWAPI|RPCRT4|WINMM|VERSION|WININET|WS2_32|WSOCK32|MSVCRT|DWMAPI|UXTHEME|CRYPT32|SECUR32|BCRYPT|USP10|D2D1|DWRITE|D3D11|DXGI)\.DLL$'
for binary in "$dll" $win/tools/render/quilven-render.exe $win/tools/snapshot/quilven-snapshot.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | sort -u)
  foreign=$(grep -Ev "$system_dlls" <<< "$imports" || true)
  [ -z "$foreign" ] || fail "$binary needs DLLs Windows does not ship: $foreign"
done
pass "bundle and tools import only Windows' own DLLs"

exports=$(x86_64-w64-mingw32-objdump -p "$dll" |
          sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' | sort | tr '\n' ' ')
[ "$exports" = "ExitDll GetPluginFactory InitDll " ] || fail "the bundle exports '$exports'"
pass "the bundle exports exactly GetPluginFactory, InitDll, ExitDll"

# --- Wine: one prefix per run, a persistent server so each test process starts quickly ----------
export WINEPREFIX="$PWD/$win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i > /dev/null 2>&1
# Wine links the user's Documents folder to the Linux home folder: the presets the installer puts
# there stay inside the prefix.
documents=$(winepath -u "$(wine cmd /c 'echo %USERPROFILE%' | tr -d '\r')")/Documents
if [ -L "$documents" ]; then rm "$documents"; fi
mkdir -p "$documents"
trap 'wineserver -k 2> /dev/null || true; kill ${servers[*]:-} 2> /dev/null || true' EXIT
echo "test-windows: Wine prefix ready after $((SECONDS - started)) s"

# --- The reference update server on the Linux side, for tests that ask it ----------------------
servers=()
start_server() { # <output file> <arguments...>: starts the reference server, prints its address
  python3 tools/update-server/update_server.py --port 0 "${@:2}" > "$1" 2>&1 &
  servers+=($!)
  for _ in $(seq 50); do
    grep -q "listening on" "$1" && break
    sleep 0.1
  done
  sed -n 's/^listening on //p' "$1" | head -n 1
}
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
        -keyout "$work/key.pem" -out "$work/cert.pem" > /dev/null 2>&1
QUILVEN_TEST_UPDATE_SERVER=$(start_server "$work/server.log" --published 1.1.0)
QUILVEN_TEST_UNTRUSTED_SERVER=$(start_server "$work/tls-server.log" --published 1.1.0 \
    --tls-cert "$work/cert.pem" --tls-key "$work/key.pem")
export QUILVEN_TEST_UPDATE_SERVER QUILVEN_TEST_UNTRUSTED_SERVER

# --- The test executables under Wine -------------------------------------------------------------
label_regex=$(IFS='|'; echo "^(${labels[*]})\$")
ctest --test-dir $win --output-on-failure -L "$label_regex"
echo "test-windows: tests under Wine done after $((SECONDS - started)) s"

# --- Same audio, state and pictures as the Linux build -------------------------------------------
linux_render=build/tools/render/quilven-render
win_render=(wine $win/tools/render/quilven-render.exe)
render_args=(--set dbAmount=0.7 --set dbBass=0.4 --set dbWide=0.6)

$linux_render --make-demo "$work/demo-linux.wav" > /dev/null
"${win_render[@]}" --make-demo "$work/demo-windows.wav" > /dev/null
cmp "$work/demo-linux.wav" "$work/demo-windows.wav" || fail "the demo mixes differ"

$linux_render "$work/demo-linux.wav" "$work/glued-linux.wav" --bundle "$linux_bundle" \
    "${render_args[@]}" --state-out "$work/state-linux.bin" > /dev/null
"${win_render[@]}" "$work/demo-linux.wav" "$work/glued-windows.wav" --bundle "$bundle" \
    "${render_args[@]}" --state-out "$work/state-windows.bin" > /dev/null
cmp "$work/glued-linux.wav" "$work/glued-windows.wav" || fail "the rendered demo differs from Linux's"
cmp "$work/state-linux.bin" "$work/state-windows.bin" || fail "the saved state differs from Linux's"
pass "demo mix, its rendering through the bundle and the saved state are byte-identical to Linux's"

build/tools/snapshot/quilven-snapshot "$work/snapshot-linux" > /dev/null
wine $win/tools/snapshot/quilven-snapshot.exe "$work/snapshot-windows" > /dev/null
for picture in editor.png editor-off.png; do
  cmp "$work/snapshot-linux/$picture" "$work/snapshot-windows/$picture" || fail "$picture differs from Linux's"
done
pass "editor snapshots are byte-identical to Linux's"

# --- The installer and its uninstaller -----------------------------------------------------------
vst3="$WINEPREFIX/drive_c/Program Files/Common Files/VST3"
installed="$vst3/Quilven.vst3"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{0212EF88-7D96-48B0-9EE8-BA7C66E4F975}'
registered() { wine reg query "$uninstall_key" /v "$1" /reg:64 2> /dev/null | sed -n "s/^ *$1 *REG_SZ *//p" | tr -d '\r'; }

presets="$documents/VST3 Presets/Harvell/Quilven"
# A preset of the user's own, beside the factory ones.
mkdir -p "$presets"
echo mine > "$presets/My Glue.vstpreset"

# A stale bundle of an older version, with a file the new one does not have.
mkdir -p "$installed/Contents/x86_64-win"
echo stale > "$installed/Contents/x86_64-win/old-resource.bin"

wine $win/dist/Quilven-*-windows-x64-setup.exe /S
cmp "$installed/Contents/x86_64-win/Quilven.vst3" "$dll" || fail "the installer did not put the bundle in Common Files\\VST3"
[ ! -e "$installed/Contents/x86_64-win/old-resource.bin" ] || fail "the stale bundle's files were left behind"
[ "$(registered DisplayName)" = Quilven ] || fail "no uninstaller registered in the installed-programs list"
[ "$(registered DisplayVersion)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $win/CMakeCache.txt)" ] ||
  fail "the registered version is '$(registered DisplayVersion)'"
pass "the installer puts the bundle where hosts look, replaces a stale one and registers its uninstaller"

# The factory presets, as the Linux build wrote them, in the installing user's Documents.
[ "$(ls "$presets" | sort)" = "$( (ls build/presets/VST3; echo "My Glue.vstpreset") | sort)" ] ||
  fail "the installed presets are '$(ls "$presets" | tr '\n' ' ')'"
for preset in build/presets/VST3/*.vstpreset; do
  cmp "$preset" "$presets/$(basename "$preset")" || fail "the installed $(basename "$preset") differs from Linux's"
done
pass "the installer puts the factory presets, byte-identical to Linux's, in Documents\\VST3 Presets\\Harvell\\Quilven"

# The installed bundle is the render tool's default.
"${win_render[@]}" "$work/demo-linux.wav" "$work/glued-installed.wav" "${render_args[@]}" > /dev/null
cmp "$work/glued-linux.wav" "$work/glued-installed.wav" || fail "rendering through the installed bundle differs"
pass "the render tool finds the installed bundle by default"

# The registered command. It starts a copy of itself from the temporary folder, which does the
# work, and returns at once: wait for the copy.
wine "$(registered UninstallString | tr -d '"')" /S
for _ in $(seq 100); do
  [ -e "$installed" ] || [ -n "$(registered DisplayName)" ] || break
  sleep 0.3
done
[ ! -e "$installed" ] || fail "the uninstaller left the bundle"
[ "$(ls "$presets")" = "My Glue.vstpreset" ] || fail "the uninstaller left '$(ls "$presets" | tr '\n' ' ')' in the presets"
[ -z "$(registered DisplayName)" ] || fail "the uninstaller left its registration"
pass "the registered uninstaller removes the bundle, the factory presets (not the user's) and its registration"

echo "test-windows: all Windows checks passed in $((SECONDS - started)) s"
