#!/bin/bash
# The reference voice through mvhost as a user renders it: a MIDI file of N
# notes held and struck again every 2 s for 60 s, for N = 1, 16, 64, 128.
# Reports the CPU time of the whole render (load, MIDI, engine, WAV writing),
# times faster than real time and voices per core (N x that).
# usage: tests/bench/render_reference_voice.sh [build/linux]
set -euo pipefail
build=${1:-build/linux}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 16 64 128; do
  python3 - "$n" "$work/notes$n.mid" <<'PY'
import struct, sys
n, path = int(sys.argv[1]), sys.argv[2]
def note(k): return (60 + (-(k + 1) // 2 if k % 2 else k // 2)) % 128
def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, (v & 0x7F) | 0x80)
        v >>= 7
    return bytes(out)
# 480 ticks per quarter at 120 bpm: 960 ticks a second.
events = []
for t in range(30):
    for k in range(n):
        events.append((t * 1920, 0x90, note(k), 100))
        events.append((t * 1920 + 1824, 0x80, note(k), 0))  # held 1.9 s
events.sort(key=lambda e: (e[0], e[1] == 0x90))
track, now = b"", 0
for time, status, d1, d2 in events:
    track += vlq(time - now) + bytes([status, d1, d2])
    now = time
track += b"\x00\xff\x2f\x00"
with open(path, "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
PY
  /usr/bin/time -f "%U %S" -o "$work/time$n" "$build/tools/mvhost/mvhost" render "$build/examples/reference_voice.so" \
    -o "$work/out$n.wav" --midi "$work/notes$n.mid" --length 60 >/dev/null 2>&1
  read -r user sys < "$work/time$n"
  awk -v n="$n" -v u="$user" -v s="$sys" 'BEGIN {
    cpu = u + s; x = 60 / cpu;
    printf "N=%-4d cpu %.2f s (user %.2f, sys %.2f)  %.0fx real time  %.0f voices per core\n", n, cpu, u, s, x, n * x }'
done
