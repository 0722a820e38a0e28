#!/bin/bash
# Runs the benchmark of the Windows server against the platform's
# Scripting.Dictionary (keyed_workload.cpp) under Wine, 64-bit then 32-bit, in
# a throw-away Wine prefix where both DLLs are registered.
# usage: windows/bench/run-bench.sh BUILD_FOLDER [--quick]   (after `make windows`)
set -uo pipefail
BUILD=$(cd "${1:?usage: run-bench.sh BUILD_FOLDER [--quick]}" && pwd)
shift
# Wine's programs by the paths mk/windows.mk names (it passes them).
W32=${W32:-/usr/lib/wine/wine} W64=${W64:-/usr/lib/wine/wine64} WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
# The platform's conversions follow the process locale: en-US, as the library's.
export LC_ALL=C.UTF-8
export WINEPREFIX=$(mktemp -d /tmp/tqmapper-bench.XXXXXX)
cleanup() {
  $WINESERVER -k 2>/dev/null; $WINESERVER -w 2>/dev/null
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
$W32 wineboot -i >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
C=$WINEPREFIX/drive_c
for b in 32 64; do mkdir -p "$C/tq$b" && cp "$BUILD/win$b/"{TQMapperUtils.dll,keyed_bench.exe} "$C/tq$b/"; done
$W32 'C:\windows\syswow64\regsvr32.exe' /s 'C:\tq32\TQMapperUtils.dll' || { echo "regsvr32 32-bit failed"; exit 1; }
$W64 regsvr32 /s 'C:\tq64\TQMapperUtils.dll' || { echo "regsvr32 64-bit failed"; exit 1; }
status=0
for b in 64 32; do
  if [ $b = 32 ]; then W=$W32; else W=$W64; fi
  echo "--- $b-bit: MapperStream.Results against Scripting.Dictionary, through IDispatch"
  $W "C:\\tq$b\\keyed_bench.exe" "$@" 2>&1 | tr -d '\r' | tee "$WINEPREFIX/bench$b.txt"
  grep -q '^KEYED-BENCH-END' "$WINEPREFIX/bench$b.txt" || status=1
done
exit $status
