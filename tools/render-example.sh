#!/usr/bin/env bash
# Builds what the example needs (the plug-in, mvhost, mvpatch and the example
# patch), renders the example through the real plug-in library to a WAV file
# and prints what it measured. Installs missing build packages first (Debian).
#   tools/render-example.sh [seconds] [sample rate]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_LONG=${1:-2}
RATE=${2:-48000}
BUILD=build/release

need=(cmake ninja-build g++ nlohmann-json3-dev libcli11-dev libpng-dev zlib1g-dev)
missing=()
for p in "${need[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMV_TESTS=OFF -DMV_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j 2 --target mvhost example_example

plugin="$BUILD/examples/example.so"
wav="$BUILD/examples/example.wav"
"$BUILD/tools/mvhost/mvhost" render "$plugin" -o "$wav" --rate "$RATE" --length "$SECONDS_LONG"
"$BUILD/tools/mvhost/mvhost" analyse "$wav"
echo
echo "The example patch ($(pwd)/examples/example.json) played through $(pwd)/$plugin"
echo "(its data file: $(pwd)/${plugin%.so}.dat). The sound is in $(pwd)/$wav"
