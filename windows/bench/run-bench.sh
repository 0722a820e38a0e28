#!/bin/bash
# Runs the Windows benchmarks under Wine, 64-bit then 32-bit, in a throw-away
# Wine prefix where the DLLs of both bitnesses are registered: the server
# against the platform's Scripting.Dictionary (keyed_workload.cpp), then the
# DWSIM reader: reader_walk.exe reads every result of a shared case repeated to
# 1,008 streams through TQMapperDwsim.dll, against the Linux reader and
# tqmapper-report's walk on the same file (tqmapper-linux-walk); target at
# most 3 times the Linux time.
# usage: windows/bench/run-bench.sh BUILD_FOLDER [--quick]   (after `make windows`)
#   DWSIM_CASES names the shared cases; READER_STREAMS, READER_ROUNDS change the reader's run.
set -uo pipefail
BUILD=$(cd "${1:?usage: run-bench.sh BUILD_FOLDER [--quick]}" && pwd)
shift
# Wine's programs by the paths mk/windows.mk names (it passes them).
W32=${W32:-/usr/lib/wine/wine} W64=${W64:-/usr/lib/wine/wine64} WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
AWK=${AWK:-/usr/bin/mawk}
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
for b in 32 64; do
  mkdir -p "$C/tq$b" && cp "$BUILD/win$b/"{TQMapperUtils.dll,TQMapperDwsim.dll,keyed_bench.exe,reader_walk.exe} "$C/tq$b/"
done
for dll in TQMapperUtils TQMapperDwsim; do
  $W32 'C:\windows\syswow64\regsvr32.exe' /s "C:\\tq32\\$dll.dll" || { echo "regsvr32 $dll 32-bit failed"; exit 1; }
  $W64 regsvr32 /s "C:\\tq64\\$dll.dll" || { echo "regsvr32 $dll 64-bit failed"; exit 1; }
done
status=0
for b in 64 32; do
  if [ $b = 32 ]; then W=$W32; else W=$W64; fi
  echo "--- $b-bit: MapperStream.Results against Scripting.Dictionary, through IDispatch"
  $W "C:\\tq$b\\keyed_bench.exe" "$@" 2>&1 | tr -d '\r' | tee "$WINEPREFIX/bench$b.txt"
  grep -q '^KEYED-BENCH-END' "$WINEPREFIX/bench$b.txt" || status=1
done

CASE=${DWSIM_CASES:?DWSIM_CASES names the shared DWSIM cases}/methanol-synthesis-syngas.dwxmz
STREAMS=${READER_STREAMS:-1000} ROUNDS=${READER_ROUNDS:-5}
mkdir -p "$C/tqbench"
"$BUILD/host/dwsim-repeat-case" "$CASE" "$STREAMS" "$C/tqbench/case.dwxml" || exit 1
echo "--- the DWSIM reader: every result of the file above through TQMapperDwsim.dll against the Linux reader and walk"
"$BUILD/host/tqmapper-linux-walk" "$C/tqbench/case.dwxml" "$ROUNDS" | tee "$WINEPREFIX/linux-walk.txt"
linux=$(sed -n 's/^LINUX-WALK ms=\([0-9.]*\) .*/\1/p' "$WINEPREFIX/linux-walk.txt")
[ -n "$linux" ] || { echo "tqmapper-linux-walk failed"; exit 1; }
for b in 64 32; do
  if [ $b = 32 ]; then W=$W32; else W=$W64; fi
  echo "--- $b-bit: reader_walk.exe"
  $W "C:\\tq$b\\reader_walk.exe" 'C:\tqbench\case.dwxml' "$ROUNDS" 2>&1 | tr -d '\r' | tee "$WINEPREFIX/walk$b.txt"
  windows=$(sed -n 's/^READER-WALK ms=\([0-9.]*\) .*/\1/p' "$WINEPREFIX/walk$b.txt")
  if [ -z "$windows" ]; then status=1; continue; fi
  # The same work on both sides: every result the Linux walk copied, read through the DLL.
  if [ "$(grep -o 'results_read=[0-9]*' "$WINEPREFIX/walk$b.txt")" != "$(grep -o 'results_read=[0-9]*' "$WINEPREFIX/linux-walk.txt")" ]; then
    echo "reader_walk.exe $b-bit read another number of results than the Linux walk"; status=1
  fi
  $AWK -v w="$windows" -v l="$linux" -v b=$b 'BEGIN { printf "READER-BENCH %s-bit: %.1f ms through the DLL, %.1f ms on Linux: %.2f times (target at most 3)\n", b, w, l, w / l }'
done
exit $status
