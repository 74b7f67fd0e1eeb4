#!/usr/bin/env bash
# Installs what the Windows cross-build needs on a Debian machine: the MinGW-w64 toolchain, Wine
# and NSIS as Debian packages, then the libraries Debian's JUCE and the render tool take from the
# system, which Debian ships for MinGW only as source packages: libpng, libjpeg-turbo, FLAC, Ogg,
# Vorbis and libebur128 are built static from those (and googletest from /usr/src/googletest)
# into build-win/libs/prefix.
# Safe to re-run: a library already built from the same source is not fetched or built again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev \
    wine wine64 nsis zip dpkg-dev

libs="$PWD/build-win/libs"
prefix="$libs/prefix"
toolchain="$PWD/cmake/MinGW-w64.cmake"
sources=(libpng1.6 libjpeg-turbo libogg libvorbis flac libebur128)

# Each library's CMake options: static, no programs, tests or documents.
declare -A options=(
  [libpng1.6]="-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include"
  # The SIMD code needs nasm; decoding the odd JPEG does not need it.
  [libjpeg-turbo]="-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF"
  [libogg]="-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF"
  [libvorbis]="-DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF"
  # The stack protector would make the library need libssp, a DLL.
  # The render tool's loudness meter; Windows has no sys/queue.h of its own.
  [libebur128]="-DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DENABLE_INTERNAL_QUEUE_H=ON"
  [flac]="-DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF"
)

built() { [ -f "$prefix/.built-$1" ]; }

# apt-get source needs deb-src entries: the machine's own sources (same archives and suites)
# as deb-src, in a private apt configuration, so that the system's apt set-up stays untouched.
fetch_sources() {
  local apt="$libs/apt"
  rm -rf "$apt"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  : > "$apt/sources.list"
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >> "$apt/sources.list"
  done
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] && sed 's/^Types:.*/Types: deb-src/' "$list" > "$apt/sources.list.d/$(basename "$list")"
  done
  cat > "$apt/apt.conf" <<EOF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
EOF
  export APT_CONFIG="$apt/apt.conf"
  apt-get update -qq
  mkdir -p "$libs/src"
  local name version
  for name in "$@"; do
    # Newest first; an archive may list a version whose files it no longer serves.
    for version in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -V -r -u); do
      (cd "$libs/src" && apt-get source -qq "$name=$version" 2> "$libs/fetch-$name.log") && continue 2
      unpack_upstream "$name" "$version" && continue 2
      echo "setup-windows: $name $version could not be fetched, trying an older one"
    done
    cat "$libs/fetch-$name.log" >&2
    return 1
  done
}

# Some archives serve a source package's upstream tarball but not Debian's packaging of it; the
# libraries are built from their own CMake files, so the upstream tarball, checked against the
# package's description, is enough.
unpack_upstream() {
  local name=$1 version=$2 dsc tarball sum
  dsc="$libs/src/${name}_${version#*:}.dsc"
  [ -f "$dsc" ] || return 1
  tarball=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(.*\.orig\.tar\.[a-z0-9]*\)$/\1/p' "$dsc" | head -n 1)
  [ -n "$tarball" ] && [ -f "$libs/src/$tarball" ] || return 1
  sum=$(sed -n "s/^ \([0-9a-f]\{64\}\) [0-9]* ${tarball//./\\.}\$/\1/p" "$dsc" | head -n 1)
  echo "$sum  $libs/src/$tarball" | sha256sum -c --quiet - || return 1
  mkdir -p "$libs/src/$name-upstream"
  tar -xf "$libs/src/$tarball" -C "$libs/src/$name-upstream" --strip-components=1
  echo "setup-windows: $name $version built from its upstream tarball (Debian's packaging not served)"
}

# Runs a step with its output in `log`; a failing step shows the end of its log and stops.
logged() {
  local log=$1
  shift
  if ! "$@" >> "$log" 2>&1; then
    echo "setup-windows: failed: $*" >&2
    tail -n 30 "$log" >&2
    echo "setup-windows: the whole log is $log" >&2
    exit 1
  fi
}

build_library() {
  local name=$1 source log="$libs/build-$name.log"
  # The newest version unpacked, by version order (1.4.10 after 1.4.9).
  source=$(find "$libs/src" -maxdepth 1 -type d -name "$name-*" | sort -V | tail -n 1)
  : > "$log"
  # shellcheck disable=SC2086
  logged "$log" cmake -S "$source" -B "$libs/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUILVEN_MINGW_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" ${options[$name]:-}
  logged "$log" cmake --build "$libs/build/$name" -j "$(nproc)"
  logged "$log" cmake --install "$libs/build/$name"

  if [ "$name" = libjpeg-turbo ]; then
    # The framework's JPEG loader includes jpeglib.h inside a namespace of its own, after
    # windows.h, whose boolean would otherwise stop jconfig.h declaring libjpeg's own; it also
    # includes jpegint.h, which the install leaves out.
    cp "$source/jpegint.h" "$prefix/include/"
    local config="$prefix/include/jconfig.h"
    sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' "$config"
    if grep -q '__RPCNDR_H__' "$config" || ! grep -q '^typedef unsigned char boolean;' "$config"; then
      echo "setup-windows: $config no longer declares boolean as expected; the edit for it did not apply" >&2
      exit 1
    fi
  fi
  basename "$source" > "$prefix/.built-$name"
  echo "setup-windows: built $(basename "$source") for Windows"
}

missing=()
for name in "${sources[@]}"; do built "$name" || missing+=("$name"); done

if [ ${#missing[@]} -gt 0 ]; then
  fetch_sources "${missing[@]}"
  for name in "${missing[@]}"; do build_library "$name"; done
fi

googletest=$(dpkg-query -W -f='${Version}' googletest)
if [ "$(cat "$prefix/.built-googletest" 2>/dev/null)" != "$googletest" ]; then
  log="$libs/build-googletest.log"
  : > "$log"
  logged "$log" cmake -S /usr/src/googletest -B "$libs/build/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUILVEN_MINGW_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF
  logged "$log" cmake --build "$libs/build/googletest" -j "$(nproc)"
  logged "$log" cmake --install "$libs/build/googletest"
  echo "$googletest" > "$prefix/.built-googletest"
  echo "setup-windows: built googletest $googletest for Windows"
fi

# The render tool's JSON writer is header-only: Debian's headers (nlohmann-json3-dev, installed by
# scripts/setup.sh) serve the Windows build as they are.
mkdir -p "$prefix/include"
rm -rf "$prefix/include/nlohmann"
cp -r /usr/include/nlohmann "$prefix/include/"

echo "setup-windows: Windows libraries in $prefix"
