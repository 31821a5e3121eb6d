#!/usr/bin/env bash
# Builds what the examples need (the plug-in, mvhost, mvpatch and the example
# patches), renders each example through the real plug-in library to a WAV
# file, playing the MIDI file bundled with it, and prints what it measured:
# level, and the pitch of every note played. Installs missing build packages
# first (Debian).
#   tools/render-example.sh [seconds] [sample rate]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_LONG=${1:-}
RATE=${2:-48000}
BUILD=build/release
# Every example patch with a MIDI file of its own.
EXAMPLES=()
for midi in examples/*.mid; do
  name=$(basename "$midi" .mid)
  [ -f "examples/$name.json" ] && EXAMPLES+=("$name")
done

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
targets=(mvhost)
for name in "${EXAMPLES[@]}"; do targets+=("example_$name"); done
cmake --build "$BUILD" -j 2 --target "${targets[@]}"

mvhost="$BUILD/tools/mvhost/mvhost"
status=0
for name in "${EXAMPLES[@]}"; do
  plugin="$BUILD/examples/$name.so"
  wav="$BUILD/examples/$name.wav"
  midi="examples/$name.mid"
  length=()
  [ -n "$SECONDS_LONG" ] && length=(--length "$SECONDS_LONG")
  echo
  echo "== $name: examples/$name.json playing $midi"
  "$mvhost" render "$plugin" -o "$wav" --rate "$RATE" --midi "$midi" "${length[@]}"
  "$mvhost" analyse "$wav" --midi "$midi" || status=1
  echo "played through $(pwd)/$plugin (its data file: $(pwd)/${plugin%.so}.dat);"
  echo "the sound is in $(pwd)/$wav"
done
exit $status
