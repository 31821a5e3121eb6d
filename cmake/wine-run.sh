#!/bin/sh
# Runs a Windows program under wine64: headless, quiet, in a prefix of its
# own that is created on first use (serialised, so parallel tests can share
# it). The program's exit code is passed through.
WINE=""
for w in /usr/lib/wine/wine64 wine64 /usr/lib/wine/wine wine; do
  if command -v "$w" >/dev/null 2>&1; then WINE=$(command -v "$w"); break; fi
done
if [ -z "$WINE" ]; then echo "wine-run: no wine64 found" >&2; exit 127; fi

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/morvatone-wine64}"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  flock "$WINEPREFIX.lock" sh -c \
    '[ -f "$WINEPREFIX/system.reg" ] || "$1" wineboot -i >/dev/null 2>&1' sh "$WINE"
fi
exec "$WINE" "$@"
