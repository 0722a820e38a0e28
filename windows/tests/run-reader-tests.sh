#!/bin/bash
# Runs the tests of TQMapperDwsim.dll, the DWSIM reader for Windows, under Wine,
# both bitnesses, in a throw-away prefix: registration beside TQMapperUtils.dll,
# the late-bound suite (reader_suite.vbs), the early-bound client
# (reader_client.exe), and the cross-platform equality test: dwsim_dump.vbs
# walks every shared case, every DWSIM sample and three refusals through the
# reader, and its dump must equal, line for line, what tqmapper-dwsim-dump
# prints for the Linux reader. The reader's benchmark runs once, small, so that
# it cannot rot. Then unregistration, which must leave no key.
# usage: windows/tests/run-reader-tests.sh BUILD_FOLDER   (after `make windows`)
set -uo pipefail
BUILD=$(cd "${1:?usage: run-reader-tests.sh BUILD_FOLDER}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
W32=${W32:-/usr/lib/wine/wine} W64=${W64:-/usr/lib/wine/wine64} WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
ICONV=${ICONV:-/usr/bin/iconv}
CASES=${DWSIM_CASES:?DWSIM_CASES names the shared DWSIM cases}
SAMPLES=${DWSIM_SAMPLES:?DWSIM_SAMPLES names the DWSIM sample files}
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d" LC_ALL=C.UTF-8
export WINEPREFIX=$(mktemp -d /tmp/tqmapper-reader-wine.XXXXXX)
OUT=$WINEPREFIX.out; mkdir -p "$OUT/files"
FAILED=0
fail() { echo "FAIL: $*"; FAILED=$((FAILED + 1)); }
cleanup() {
  $WINESERVER -k 2>/dev/null; $WINESERVER -w 2>/dev/null
  rm -rf "$WINEPREFIX" "$OUT"
}
trap cleanup EXIT
expect_end() { # output-file sentinel-regex label
  tr -d '\r' < "$1" > "$1.txt"
  grep -v "^PASS" "$1.txt" | sed "s/^/    /"; echo "    ($(grep -c "^PASS" "$1.txt") checks passed)"
  grep -Eq "$2" "$1.txt" || fail "$3 ended early or failed (no '$2')"
}
regq() { $W64 reg query "$@" >/dev/null 2>&1; }
windows_path() { echo "Z:$1" | tr / '\\'; }

echo "--- new Wine prefix $WINEPREFIX"
$W32 wineboot -i >/dev/null 2>&1 || fail "wineboot"
C=$WINEPREFIX/drive_c
mkdir -p "$C/tq32" "$C/tq64" "$C/tqtest/work32" "$C/tqtest/work64"
for b in 32 64; do cp "$BUILD/win$b/"{TQMapperUtils.dll,TQMapperDwsim.dll,reader_client.exe,reader_walk.exe} "$C/tq$b/"; done
cp "$HERE/reader_suite.vbs" "$HERE/dwsim_dump.vbs" "$C/tqtest/"

echo "--- regsvr32: the library, then the reader, 32-bit and 64-bit"
for b in 32 64; do
  if [ $b = 32 ]; then W=$W32; REGSVR32='C:\windows\syswow64\regsvr32.exe'; else W=$W64; REGSVR32=regsvr32; fi
  $W "$REGSVR32" /s "C:\\tq$b\\TQMapperUtils.dll" || fail "regsvr32 TQMapperUtils.dll $b-bit"
  $W "$REGSVR32" /s "C:\\tq$b\\TQMapperDwsim.dll" || fail "regsvr32 TQMapperDwsim.dll $b-bit"
done
CLSID=$($W64 reg query 'HKCR\TQMapperDwsim.DwsimReader\CLSID' /ve 2>/dev/null | tr -d '\r' | grep -o '{[^}]*}')
[ -n "$CLSID" ] || fail "no CLSID under the programmatic identifier TQMapperDwsim.DwsimReader"
for v in 32 64; do
  $W64 reg query "HKCR\\CLSID\\$CLSID\\InprocServer32" /v ThreadingModel /reg:$v 2>/dev/null | grep -q Apartment \
    || fail "the reader's class: no InprocServer32 with ThreadingModel Apartment in the $v-bit view"
  $W64 reg query "HKCR\\CLSID\\$CLSID\\InprocServer32" /ve /reg:$v 2>/dev/null | grep -qF "C:\\tq$v\\TQMapperDwsim.dll" \
    || fail "the reader's class does not name the $v-bit module"
  $W64 reg query "HKCR\\CLSID\\$CLSID\\VersionIndependentProgID" /ve /reg:$v 2>/dev/null | tr -d '\r' | grep -Eq 'TQMapperDwsim.DwsimReader[[:space:]]*$' \
    || fail "no VersionIndependentProgID in the $v-bit view"
  $W64 reg query "HKCR\\CLSID\\$CLSID\\ProgID" /ve /reg:$v 2>/dev/null | grep -q 'TQMapperDwsim.DwsimReader.1' \
    || fail "no versioned ProgID in the $v-bit view"
done
$W64 reg query 'HKCR\TQMapperDwsim.DwsimReader\CurVer' /ve 2>/dev/null | grep -q 'TQMapperDwsim.DwsimReader.1' \
  || fail "TQMapperDwsim.DwsimReader has no CurVer"

# The equality test's files: the shared cases, DWSIM's samples, and three the
# reader must refuse (missing, a damaged archive, a file that is not DWSIM's).
FIRST_CASE=$(ls "$CASES"/*.dwxmz | head -n 1)
OTHER_CASE=$(ls "$CASES"/*.dwxmz | sed -n 2p)
cp "$FIRST_CASE" "$OUT/files/damaged.dwxmz"
size=$(stat -c %s "$OUT/files/damaged.dwxmz")
printf 'XXXXXXXX' | dd of="$OUT/files/damaged.dwxmz" bs=1 seek=$((size / 2)) conv=notrunc status=none
printf '<?xml version="1.0"?>\n<Workbook><Sheet/></Workbook>\n' > "$OUT/files/not-dwsim.dwxml"
files=("$OUT/files/missing.dwxmz" "$OUT/files/damaged.dwxmz" "$OUT/files/not-dwsim.dwxml")
for f in "$CASES"/*.dwxmz "$SAMPLES"/*.dwxmz "$SAMPLES"/*.dwxml "$SAMPLES"/*.dwrsd; do files+=("$f"); done
: > "$C/tqtest/list.txt"
linux_args=()
for f in "${files[@]}"; do
  name=$(basename "$f")
  printf '%s\t%s\r\n' "$name" "$(windows_path "$f")" >> "$C/tqtest/list.txt"
  linux_args+=("$name=$f")
done
"$BUILD/host/tqmapper-dwsim-dump" "${linux_args[@]}" > "$OUT/dump-linux.txt" || fail "tqmapper-dwsim-dump failed"
echo "    ${#files[@]} files, $(grep -c '^OPEN True' "$OUT/dump-linux.txt") read, $(grep -c '^OPEN False' "$OUT/dump-linux.txt") refused, $(wc -l < "$OUT/dump-linux.txt") lines on Linux"

for b in 32 64; do
  if [ $b = 32 ]; then W=$W32; CSCRIPT='C:\windows\syswow64\cscript.exe'; else W=$W64; CSCRIPT=cscript; fi
  echo "--- $b-bit: the late-bound suite"
  $W "$CSCRIPT" //nologo 'C:\tqtest\reader_suite.vbs' "$(windows_path "$FIRST_CASE")" "$(windows_path "$OTHER_CASE")" \
    'C:\tqtest\no such file.dwxmz' > "$OUT/suite$b" 2>&1
  expect_end "$OUT/suite$b" '^READER-VBS-END fails=0$' "reader suite $b-bit"
  echo "--- $b-bit: the early-bound client"
  $W "C:\\tq$b\\reader_client.exe" "$(windows_path "$FIRST_CASE")" "$(windows_path "$OTHER_CASE")" \
    "C:\\tqtest\\work$b" > "$OUT/client$b" 2>&1
  expect_end "$OUT/client$b" '^READER-CLIENT-END failures=0$' "early-bound reader client $b-bit"
  echo "--- $b-bit: the equality test"
  $W "$CSCRIPT" //nologo 'C:\tqtest\dwsim_dump.vbs' 'C:\tqtest\list.txt' "C:\\tqtest\\dump$b.txt" > "$OUT/dumprun$b" 2>&1
  tr -d '\r' < "$OUT/dumprun$b" | grep -q '^DWSIM-DUMP-END$' || { fail "dwsim_dump.vbs $b-bit ended early"; cat "$OUT/dumprun$b"; }
  $ICONV -f UTF-16 -t UTF-8 "$C/tqtest/dump$b.txt" | tr -d '\r' > "$OUT/dump$b.txt"
  if diff "$OUT/dump-linux.txt" "$OUT/dump$b.txt" > "$OUT/dumpdiff$b"; then
    echo "    $b-bit: $(wc -l < "$OUT/dump$b.txt") lines, the same as the Linux reader's"
  else
    fail "the $b-bit reader and the Linux reader differ (< Linux, > Windows):"
    head -40 "$OUT/dumpdiff$b"
  fi
done

echo "--- the reader's benchmark once, small: the same results through the DLL as the Linux walk's"
"$BUILD/host/dwsim-repeat-case" "$CASES/methanol-synthesis-syngas.dwxmz" 100 "$C/tqtest/repeated.dwxml" > /dev/null \
  || fail "dwsim-repeat-case"
"$BUILD/host/tqmapper-linux-walk" "$C/tqtest/repeated.dwxml" 1 > "$OUT/linux-walk.txt" || fail "tqmapper-linux-walk"
linux_read=$(grep -o 'streams=.*' "$OUT/linux-walk.txt")
for b in 32 64; do
  if [ $b = 32 ]; then W=$W32; else W=$W64; fi
  $W "C:\\tq$b\\reader_walk.exe" 'C:\tqtest\repeated.dwxml' 1 2>&1 | tr -d '\r' > "$OUT/walk$b.txt"
  windows_read=$(grep '^READER-WALK ' "$OUT/walk$b.txt" | grep -o 'streams=.*')
  [ -n "$linux_read" ] && [ "$windows_read" = "$linux_read" ] && echo "    $b-bit: $windows_read, as on Linux" \
    || fail "reader_walk.exe $b-bit read '$windows_read', the Linux walk '$linux_read': $(tail -1 "$OUT/walk$b.txt")"
done

echo "--- unregister both bitnesses; none of the reader's keys may be left"
for b in 32 64; do
  if [ $b = 32 ]; then W=$W32; REGSVR32='C:\windows\syswow64\regsvr32.exe'; else W=$W64; REGSVR32=regsvr32; fi
  $W "$REGSVR32" /s /u "C:\\tq$b\\TQMapperDwsim.dll" || fail "regsvr32 /u TQMapperDwsim.dll $b-bit"
  if [ $b = 32 ]; then
    regq 'HKCR\TQMapperDwsim.DwsimReader\CLSID' || fail "the programmatic identifier went while the 64-bit reader is registered"
  fi
  $W "$REGSVR32" /s /u "C:\\tq$b\\TQMapperUtils.dll" || fail "regsvr32 /u TQMapperUtils.dll $b-bit"
done
for v in 32 64; do regq "HKCR\\CLSID\\$CLSID" /reg:$v && fail "the reader's class key is left in the $v-bit view"; done
regq 'HKCR\TQMapperDwsim.DwsimReader' && fail "TQMapperDwsim.DwsimReader is left"
regq 'HKCR\TQMapperDwsim.DwsimReader.1' && fail "TQMapperDwsim.DwsimReader.1 is left"
regq 'HKCR\TypeLib\{027216B6-6756-47FC-B3CA-61A40D2305D6}' && fail "the reader's type library is left"

echo "READER-TESTS failures=$FAILED"
exit $((FAILED != 0))
